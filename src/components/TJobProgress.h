#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QTimer;
class QWidget;
class TFolderJob;

/// The small window of a folder job that lasts: it shows after 500 ms (a quick job never
/// flashes it), says what runs, and its "Отмена" cancels the job. It closes itself when the job
/// ends. The window is shown, never executed: the program's event loop goes on as it was.
class TJobProgress : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDelayMs = 500;

    /// Watches \a job for \a owner's window; \a text says what runs ("Переименование…").
    /// The watcher belongs to the job and goes with it.
    static TJobProgress *Watch(TFolderJob *job, QWidget *owner, const QString &text);

    /// The window while it shows (objectName "JobProgress"), else null.
    QProgressDialog *Window() const { return m_window; }

private:
    TJobProgress(TFolderJob *job, QWidget *owner, const QString &text);
    void Show();

    TFolderJob *m_job;
    QPointer<QWidget> m_owner;
    QString m_text;
    QTimer *m_delay;
    QPointer<QProgressDialog> m_window;
};
