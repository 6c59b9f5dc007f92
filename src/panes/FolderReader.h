#pragma once

#include "panes/TPaneEntry.h"
#include "platform/TFolderSystem.h"

#include <QString>

#include <vector>

class TShellIconList;

/// The result of reading one folder for a pane.
struct TFolderListing
{
    bool exists = false;   ///< false: the pane must not change at all
    bool readable = false; ///< false: the pane empties but shows the folder
    std::vector<TPaneEntry> entries;
};

/// Reads \a folder (ending in "/") into pane entries filtered by \a mask (already normalised),
/// in the order the system returns them: "." skipped, ".." as "[..]" except at "/". A large
/// folder's entries are looked at by a few threads.
TFolderListing
ReadFolder(const QString &folder, const QString &mask, TShellIconList &icons, int upIconIndex);

/// Removes the entries whose names start with "." (the parent entry stays).
void LeaveOutHidden(std::vector<TPaneEntry> &entries);

/// The "[..]" entry.
TPaneEntry ParentEntry(int upIconIndex);

/// Pane entries of a folder listed through the folder interface, filtered by \a mask (already
/// normalised), in the system's order, "[..]" first when \a withParent.
TFolderListing PaneListing(const std::vector<TFolderEntry> &listed,
                           const QString &mask,
                           TShellIconList &icons,
                           int upIconIndex,
                           bool withParent);
