#pragma once

#include <QByteArray>
#include <QThread>

#include <atomic>

struct FTW;
struct stat;

/// The totals of a folder tree: the sizes of its files, and how many files and sub-folders.
struct TFolderTotals
{
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
    /// False when something was skipped: a folder that could not be read, an entry that could
    /// not be looked at, or a walk that could not go on.
    bool complete = true;
};

/// Counts a folder tree on a thread of its own, reporting the totals as they grow. Links are
/// counted as files, never followed, so a loop of links cannot run forever. The walk holds a
/// few descriptors whatever the depth. Stopped by requestInterruption(); a stopped count
/// reports nothing more.
class TFolderSizeThread : public QThread
{
    Q_OBJECT
public:
    explicit TFolderSizeThread(const QString &folder, QObject *parent = nullptr);

    /// Counts on the calling thread (the thread's own work; tests and small folders).
    TFolderTotals Count();

signals:
    /// The totals so far, about ten times a second; emitted on the counting thread.
    void Progress(qint64 bytes, qint64 files, qint64 folders);
    /// The final totals, \a complete false when something was skipped; not emitted when
    /// stopped.
    void Counted(qint64 bytes, qint64 files, qint64 folders, bool complete);

protected:
    void run() override;

private:
    static int Visit(const char *path, const struct stat *st, int type, struct FTW *where);
    void Report(const TFolderTotals &totals);

    QByteArray m_folder;
    qint64 m_lastReport = 0;
};
