#pragma once

#include <QPoint>
#include <QStringList>

class TAttribFrm;
class TCopier;
class TMyList;
class TOpenFolder;
class TPane;

// The file commands on a pane. Each takes the pane it works on; those that act on the selection
// take the snapshot that GetSelFN made.

/// The copy command between the panes: asks, copies the snapshot's entries into the other
/// pane's folder and lists that pane again.
void CopyPaneSelection(TPane &from, TPane &to, const TMyList &SelList, TCopier &copier);
/// The move command between the panes: asks, moves the snapshot's entries into the other
/// pane's folder and lists both panes again.
void MovePaneSelection(TPane &from, TPane &to, const TMyList &SelList, TCopier &copier);
/// Files dropped on a pane's list at \a viewportPos: into its folder or the folder entry under
/// the pointer, after asking; names already there are left out. \a move: moved, not copied.
void DropOnPane(
    TPane &pane, const QStringList &Names, QPoint viewportPos, TCopier &copier, bool move = false);
/// Asks, then deletes the snapshot's entries as a job (TDeleteJob: to the trash where the
/// folder has one, for good on a share or with \a forGood, whose question says so) while the
/// window goes on; when it ends, those that went leave the pane and one box tells what stayed.
void DeletePaneSelection(TPane &pane,
                         const TMyList &SelList,
                         const QString &Names,
                         bool forGood = false);
/// The attribute window once for each entry of the snapshot.
void EditPaneAttributes(TPane &pane, const TMyList &SelList, TAttribFrm &form);
/// Renames the first selected entry; the left pane's box offers the old name. Where the folder
/// may wait on the network the rename is a job and the row changes when it ends.
void RenameFirstSelected(TPane &pane, bool offerOldName);
/// Renames the entry of row \a index, named \a oldName when asked, to \a newName, with the
/// checks and messages of RenameFirstSelected; nothing when the row names another entry now.
void RenameRow(TPane &pane, int index, const QString &oldName, const QString &newName);
/// Asks for a name, makes the folder in the pane's folder and lists it (on a share, when the
/// job that makes it ends).
void NewFolderIn(TPane &pane);
/// Copies the first selected entry into a folder the user picks.
void CopyToChosenFolder(TPane &pane, TOpenFolder &picker, TCopier &copier);
/// Opens the desktop's terminal (as the archive command finds it) in the pane's local folder.
void OpenTerminalIn(const TPane &pane);
/// Puts the first selected entry's full path on the clipboard.
void PathToClipboard(const TPane &pane);
