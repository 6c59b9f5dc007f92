/*
 * Lists SMB folders and runs SMB calls, with variants that keep the window's thread turning while
 * a worker thread does the network part. A listing has two halves: Fetch talks to the server and
 * returns plain data, then Build turns that into pane entries on the calling thread, where the
 * icon list may be used. Errors cross from the worker as text, not as exceptions.
 */
#include "smb/SmbFolderReader.h"

#include "panes/PaneTexts.h"
#include "platform/IconList.h"
#include "smb/TSmbClient.h"

#include <QEventLoop>
#include <QThread>

namespace {
struct TFetched
{
    bool ok = false;
    QList<TSmbEntry> entries;
    QString error;
};

// Turns an ESmbError into a message, because an exception that leaves a thread's function would
// end the program.
TFetched Fetch(const QString &folder, int timeoutMs)
{
    TFetched f;
    try {
        TSmbClient client(timeoutMs);
        f.entries = client.List(folder);
        f.ok = true;
    } catch (const ESmbError &e) {
        f.error = e.Message();
    }
    return f;
}

/// On the window's thread: the icon list is no thread's but its own.
TSmbFolderListing Build(const QString &folder,
                        const TFetched &fetched,
                        const QString &mask,
                        TShellIconList &icons,
                        int upIconIndex)
{
    TSmbFolderListing out;
    if (!fetched.ok) {
        out.error = fetched.error;
        return out;
    }
    TFolderListing &result = out.listing;
    result.exists = true;
    result.readable = true;
    // The list of hosts is the top level, so it gets no entry leading to a parent.
    if (!IsSmbHostList(folder))
        result.entries.push_back(ParentEntry(upIconIndex));
    const TMaskParts parts = MaskParts(mask);
    const bool all = mask == QLatin1String("*.*");
    result.entries.reserve(result.entries.size() + size_t(fetched.entries.size()));
    for (const TSmbEntry &s : fetched.entries) {
        // The mask applies to files only; folders stay visible so the user can still enter them.
        // "*.*" skips the test, so names without a dot pass as well.
        if (!s.isFolder && !all && !FilePassesMask(s.name, mask, parts))
            continue;
        TPaneEntry e;
        e.caption = s.name;
        e.kind = s.isFolder ? TEntryKind::Folder : TEntryKind::File;
        if (!s.isFolder)
            e.size = s.size;
        if (s.modified.isValid())
            e.mtime = s.modified.toSecsSinceEpoch();
        e.attrs = s.attributes | (s.isFolder ? unsigned(faDirectory) : 0u);
        e.imageIndex =
            icons.IndexFor(s.name, s.isFolder ? TIconKind::Folder : TIconKind::File, false);
        result.entries.push_back(std::move(e));
    }
    return out;
}
} // namespace

TSmbFolderListing ReadSmbFolder(const QString &folder,
                                const QString &mask,
                                TShellIconList &icons,
                                int upIconIndex,
                                int timeoutMs)
{
    if (!IsSmbPath(folder))
        return {};
    return Build(folder, Fetch(folder, timeoutMs), mask, icons, upIconIndex);
}

TSmbFolderListing ReadSmbFolderAside(const QString &folder,
                                     const QString &mask,
                                     TShellIconList &icons,
                                     int upIconIndex)
{
    if (!IsSmbPath(folder))
        return {};
    TFetched fetched;
    QEventLoop loop;
    QThread *worker = QThread::create([&] { fetched = Fetch(folder, 5000); });
    // Queued, so the quit is handled in this thread's event loop: a worker that finishes before
    // exec starts does not have its signal lost.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    // Painting and timers go on, but clicks and keys are held back, so the user cannot start
    // another command in the middle of this one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted while the thread is still winding down; it must have ended before it is
    // deleted and before fetched is read.
    worker->wait();
    delete worker;
    return Build(folder, fetched, mask, icons, upIconIndex);
}

// Returns the error text, empty when the call succeeded. The call runs on the worker thread, so it
// must not touch widgets; what it captures by reference stays alive, because this function waits
// for the thread to end.
QString SmbCallAside(const std::function<void(TSmbClient &)> &call)
{
    QString error;
    QEventLoop loop;
    QThread *worker = QThread::create([&] {
        try {
            TSmbClient client;
            call(client);
        } catch (const ETavrixError &e) {
            error = e.Message();
        }
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    return error;
}
