#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPoint>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;
class TAskCopyFrm;
class TCopyJob;
class TMoveJob;
enum class TOverwrite;
struct TCopyConflict;
struct TCopyProgress;

/// The program's own copy window: copies Source (a file, or a folder with everything below it)
/// into the folder Dest, and closes with modal result 1 when the copy succeeded, 2 when it was
/// stopped and 3 when it failed.
///
/// The copy runs off the user-interface thread (TCopyJob) and starts as soon as the window is on
/// screen. CloseTimer moves the bars ten times a second and closes the window when the copy is
/// done; StartTimer, armed before the window is shown, switches on Timer 200 ms into the copy,
/// which then shows the speed and the time left (AllPB's hint) every eight seconds. The
/// "Автодокачка" tick may change while the copy runs: a stop does what it says at that moment.
class TCopyForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyForm(QWidget *parent = nullptr);
    ~TCopyForm() override;

    enum Verdict { mrOk = 1, mrCancel = 2, mrAbort = 3 };

    QString Source;
    QString Dest;
    /// The window moves instead: Source may then be a list (CopySources.h), moved by one job.
    bool Moving = false;

    QLabel *Image1 = nullptr;
    QToolButton *PauseBtn = nullptr, *CloseBtn = nullptr;
    QCheckBox *MyCheckBox1 = nullptr;
    QLabel *Label3DF1 = nullptr, *SLab = nullptr, *Label3DF3 = nullptr, *Dlab = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Label3DF2 = nullptr, *Label3DF4 = nullptr, *FCNameLab = nullptr;
    /// Bytes done of all, the speed and the time left, beside "Общий ход:".
    QLabel *NumbersLab = nullptr;
    QProgressBar *AllPB = nullptr, *PB = nullptr;
    QTimer *StartTimer = nullptr, *Timer = nullptr, *CloseTimer = nullptr;

    /// Stops the copy; the window closes once the copy has cleaned up.
    void CloseBtnClick();
    void PauseBtnClick();
    void reject() override;
    /// The overwrite prompt the copy asks through: the one given to SetPrompt, else a child of
    /// this window made on first use.
    TAskCopyFrm *Prompt();
    void SetPrompt(TAskCopyFrm *prompt) { m_askForm = prompt; }

signals:
    /// The window is on screen with Source and Dest shown (before the copy starts).
    void Showing();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartCopy();
    void StartTimerTimer();
    void CloseTimerTimer();
    void TimerTimer();
    void ShowProgress();
    void ShowNumbers(const TCopyProgress &p);
    bool Running() const { return m_job || m_move; }

    TOverwrite AskThroughPrompt(const TCopyConflict &conflict);

    std::unique_ptr<TCopyJob> m_job;
    std::unique_ptr<TMoveJob> m_move;
    qint64 m_pausedMs = 0;
    QElapsedTimer m_pausedAt;
    TAskCopyFrm *m_askForm = nullptr;
    bool m_stopRequested = false;
    bool m_done = false;
    int m_showing = 0;
    QElapsedTimer m_clock;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
