#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

/// Tells when the entries of one local folder change (made, removed, renamed, their attributes
/// set, a file written and closed) and when the folder itself goes, through inotify. Other
/// programs' changes and ours alike; what changed is left to the listing to find out.
class TFolderWatch : public QObject
{
    Q_OBJECT
public:
    explicit TFolderWatch(QObject *parent = nullptr);
    ~TFolderWatch() override;

    /// Watches \a folder alone from now on (empty: nothing); false when it cannot be watched.
    bool SetFolder(const QString &folder);
    /// The folder asked for last.
    const QString &Folder() const { return m_folder; }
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
};
