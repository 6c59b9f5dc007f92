#pragma once

#include "panes/TPaneEntry.h"

#include <QString>

#include <vector>

class TShellIconList;
class TDateTexts;

/// The result of reading one folder for a pane.
struct TFolderListing
{
    bool exists = false;   ///< false: the pane must not change at all
    bool readable = false; ///< false: the pane empties but shows the folder
    std::vector<TPaneEntry> entries;
};

/// Reads \a folder (ending in "/") into pane entries filtered by \a mask (already normalised),
/// in the order the system returns them: "." skipped, ".." as "[..]" except at "/".
TFolderListing ReadFolder(const QString &folder,
                          const QString &mask,
                          TShellIconList &icons,
                          int upIconIndex,
                          const TDateTexts &dates);

/// The "[..]" entry.
TPaneEntry ParentEntry(int upIconIndex);
