#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

/// Tells when the entries of one local folder change (made, removed, renamed, their attributes
/// set, a file written and closed) and when the folder itself goes, through inotify. Other
/// programs' changes and ours alike; what changed is left to the listing to find out. Given one
/// entry's name, only that entry's changes count (an archive shown in a pane).
class TFolderWatch : public QObject
{
    Q_OBJECT
public:
    explicit TFolderWatch(QObject *parent = nullptr);
    ~TFolderWatch() override;

    /// Watches \a folder alone from now on (empty: nothing), of its entries only \a entry when
    /// one is named; false when it cannot be watched.
    bool SetFolder(const QString &folder, const QString &entry = {});
    /// The folder asked for last.
    const QString &Folder() const { return m_folder; }
    /// The entry asked for last, or empty for all of them.
    const QString &Entry() const { return m_entry; }
    /// The folder is watched: it was there when asked for and has not gone since.
    bool IsWatching() const { return m_wd >= 0; }

signals:
    /// Something changed since the last signal; emitted once for all the events read at once.
    void Changed();

private:
    void ReadEvents();

    int m_fd = -1;
    int m_wd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QString m_folder;
    QString m_entry;
    QByteArray m_entryName; ///< \a m_entry as the file system names it
};
