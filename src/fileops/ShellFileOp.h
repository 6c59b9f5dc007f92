#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
struct TCopyProgress;

/// Operation codes of ShellFileOp.
enum : int { FO_COPY = 2 };

/// The operating system's copy: one operation for the whole source list (one full path, or full
/// paths each followed by a zero character) into the folder \a To, with a standard progress
/// dialog owned by \a Owner's window and the standard replace question (Dialogs().AskReplace),
/// asked while the progress window is hidden and \a Owner's window active; missing folders are
/// created without asking, errors are shown as they are reported. The copy runs on a thread of
/// its own and the call returns at once: true when it started (false for any operation other
/// than FO_COPY, and nothing happens). At its end, after its reports, \a done gets true when
/// everything was copied or deliberately skipped, false when it failed or was cancelled. Copies
/// have no undo, so \a AllowUndo changes nothing.
bool ShellFileOp(QWidget *Owner,
                 int Operation,
                 const QString &From,
                 const QString &To,
                 bool AllowUndo,
                 std::function<void(bool)> done = {});

/// ShellFileOp's copy of the full paths \a From into the folder \a To.
bool ShellCopy(QWidget *Owner,
               const QStringList &From,
               const QString &To,
               std::function<void(bool)> done = {});

/// The progress window's text: the file being copied, the target folder, files done of all,
/// and the bytes done of all with the speed and the time left once \a elapsedMs tells them.
QString ShellCopyProgressText(const TCopyProgress &p, const QString &to, qint64 elapsedMs = 0);
