#pragma once

#include <QPoint>
#include <QStringList>

class TAttribFrm;
class TCopier;
class TOpenFolder;
class TPane;
class TPaneSelection;

// The file commands on a pane. Each takes the pane it works on; those that act on the selection
// take the selection as the command began.

/// The copy command between the panes: asks, copies the selected entries into the pane \a to's
/// folder and lists that pane again.
void CopyPaneSelection(const TPaneSelection &selection, TPane &to, TCopier &copier);
/// The move command between the panes: asks, moves the selected entries into the pane \a to's
/// folder and lists both panes again.
void MovePaneSelection(const TPaneSelection &selection, TPane &to, TCopier &copier);
/// Files dropped on a pane's list at \a viewportPos: into its folder or the folder entry under
/// the pointer, after asking; names already there are left out. \a move: moved, not copied.
void DropOnPane(
    TPane &pane, const QStringList &Names, QPoint viewportPos, TCopier &copier, bool move = false);
/// Asks, then deletes the selected entries as a job (TDeleteJob: to the trash where the
/// folder has one, for good on a share or with \a forGood, whose question says so) while the
/// window goes on; when it ends, those that went leave the pane and one box tells what stayed.
void DeletePaneSelection(const TPaneSelection &selection, bool forGood = false);
/// The attribute window once for each selected entry.
void EditPaneAttributes(const TPaneSelection &selection, TAttribFrm &form);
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
