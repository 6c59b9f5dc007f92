#pragma once

#include "platform/TFolderSystem.h"

#include <QString>

#include <memory>

/// How a new folder system behaves where its kind leaves a choice.
struct TFolderOptions
{
    /// Bounds each call to a server.
    int timeoutMs = 5000;
    /// A server that refuses may ask the user for a login (none from a search's walk).
    bool askLogin = true;
    /// Opens an archive's encrypted entries.
    QString passphrase;
};

/// The one place that tells a path's kind: a new folder system for \a path (local, share,
/// inside an archive).
/// Each call gives a system of its own, for one thread at a time.
std::unique_ptr<TFolderSystem> FolderSystemFor(const QString &path,
                                               const TFolderOptions &options = {});

/// The password the user gave for \a archive in this run, kept in memory only; FolderSystemFor
/// opens the archive's paths with it. Empty when none.
QString KnownPassphrase(const QString &archive);
void KeepPassphrase(const QString &archive, const QString &passphrase);
void ForgetPassphrase(const QString &archive);

/// The path names a folder of a system whose calls may wait on the network.
bool PathMayWait(const QString &path);

/// The path goes on past an archive file ("a.zip/" or "a.zip/docs"): a folder inside it.
bool PathInArchive(const QString &path);

/// A pane reads this folder on a worker: a share's (the network may wait) or one inside an
/// archive (indexing a big archive takes long). Unlike PathMayWait, case rules stay local.
bool PathReadByJob(const QString &path);

/// Both paths are of one system, where a rename can carry an entry from one to the other
/// (local paths always, share paths on one host and share, never inside an archive).
bool SameFolderSystem(const QString &a, const QString &b);
