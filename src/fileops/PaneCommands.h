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
/// Files dropped on a pane's list at \a viewportPos: into its folder or the folder entry under
/// the pointer, after asking; names already there are left out.
void DropOnPane(TPane &pane, const QStringList &Names, QPoint viewportPos, TCopier &copier);
/// Asks, then moves the snapshot's entries to the trash; those that went leave the pane.
void DeletePaneSelection(TPane &pane, const TMyList &SelList, const QString &Names);
/// The attribute window once for each entry of the snapshot.
void EditPaneAttributes(TPane &pane, const TMyList &SelList, TAttribFrm &form);
/// Renames the first selected entry; the left pane's box offers the old name.
void RenameFirstSelected(TPane &pane, bool offerOldName);
/// Asks for a name, makes the folder in the pane's folder and lists it.
void NewFolderIn(TPane &pane);
/// Copies the first selected entry into a folder the user picks.
void CopyToChosenFolder(TPane &pane, TOpenFolder &picker, TCopier &copier);
/// Puts the first selected entry's full path on the clipboard.
void PathToClipboard(const TPane &pane);
