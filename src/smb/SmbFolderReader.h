#pragma once

#include "panes/FolderReader.h"
#include "smb/SmbPaths.h"

#include <QString>

#include <functional>

class TShellIconList;
class TSmbClient;

/// A share folder read for a pane.
struct TSmbFolderListing
{
    TFolderListing listing;
    /// The server's reason when the folder could not be listed (the pane then stays as it was).
    QString error;
};

/// Reads \a folder (ending in "/") through libsmbclient into pane entries filtered by \a mask,
/// in the server's order: "[..]" first in a share folder, none in a host's share list, whose
/// shares are all folders. Runs on any thread; \a timeoutMs bounds each call to the server.
TSmbFolderListing ReadSmbFolder(const QString &folder,
                                const QString &mask,
                                TShellIconList &icons,
                                int upIconIndex,
                                int timeoutMs = 5000);

/// ReadSmbFolder on a thread of its own; the calling (window) thread keeps painting and serving
/// its queued calls, such as a login question, but takes no user input until the listing ends.
TSmbFolderListing ReadSmbFolderAside(const QString &folder,
                                     const QString &mask,
                                     TShellIconList &icons,
                                     int upIconIndex);

/// Runs \a call with a share client of its own on a thread of its own, the calling (window)
/// thread waiting as ReadSmbFolderAside does. Empty when it succeeded, else the failure's text
/// with the server's reason.
QString SmbCallAside(const std::function<void(TSmbClient &)> &call);
