#pragma once

#include <QByteArray>
#include <QString>

/// Where an entry goes when it is moved to the desktop's trash (the freedesktop.org trash
/// layout that file managers share): the trash folder, which holds "files" and "info", and the
/// Path= text of its .trashinfo (absolute in the home trash, relative to the top folder elsewhere).
struct TTrashTarget
{
    QString trashDir;
    QString infoPath;
};

/// The home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when the variable is unset or
/// not absolute. It may not exist yet.
QString HomeTrashDir();

/// The trash of a top folder (a mount point) that is not the home trash's file system:
/// $topdir/.Trash/$uid when $topdir/.Trash is a real sticky folder, else $topdir/.Trash-$uid.
/// Creates the one chosen when it is missing; empty when neither can be used.
QString TopDirTrash(const QString &topDir);

/// The trash for \a path (absolute, no trailing "/"), creating trash folders as needed; an empty
/// trashDir when the entry's file system has no trash we may use. Nothing is ever moved across
/// file systems, so a trash on another device is never chosen. \a mountTable is the text of
/// /proc/self/mountinfo when the caller read it once for many entries (reading it costs more
/// than the move itself); null reads it now.
TTrashTarget TrashTargetFor(const QString &path, const QByteArray *mountTable = nullptr);

/// Moves a file or folder (a symbolic link itself, not its target) to the trash, writing its
/// .trashinfo whole first. False with errno set when it stays where it was. The first move into
/// a trash (in each round, see SweepTrashesAgain) sweeps it first (SweepTrashLeftovers).
/// \a trashedPath receives the entry's new path in Trash/files.
/// \a mountTable as for TrashTargetFor: a table gone stale meanwhile only makes the move fail.
bool MoveToTrash(const QString &path,
                 QString *trashedPath = nullptr,
                 const QByteArray *mountTable = nullptr);

/// Removes what killed trash moves of ours left in \a trashDir: their temporary info files
/// whose writer is gone or that are over an hour old, and the info file each was linked to when
/// its entry never reached files/. Entries of other programs are left alone.
void SweepTrashLeftovers(const QString &trashDir);

/// Starts a new round: the next move into each trash sweeps it again (a delete job calls it as
/// it starts, so a long-running program sweeps what another one left meanwhile).
void SweepTrashesAgain();

/// rename(2) that never replaces an existing entry (RENAME_NOREPLACE, or a look first where the
/// file system lacks the flag). False with errno set (EEXIST when the target exists).
bool RenameNoReplace(const QByteArray &from, const QByteArray &to);
