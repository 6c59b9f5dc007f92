/*
 * Runs one copy or move behind a frameless progress window and turns its outcome into the dialog's
 * result. Each showing resets the state and queues StartCopy(), which makes either m_job or
 * m_move; CloseTimer then polls that job's counters for the bars and labels. The job's Finished
 * signal sets m_done, and CloseTimerTimer() reports the outcome and closes the window. Pause and
 * close act on the job only, so a stop closes the window through the same path as a normal end.
 * Source, Dest and Moving must be set before the window is shown.
 */
#include "fileops/TCopyForm.h"
#include "fileops/CopySources.h"
#include "fileops/TAskCopyFrm.h"
#include "fileops/TCopyJob.h"
#include "fileops/TMoveJob.h"
#include "fileops/TransferNumbers.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <QCheckBox>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

namespace {

// Both bars count in thousandths, since QProgressBar takes int values and byte counts may not fit.
constexpr int BarRange = 1000;

QPixmap Background()
{
    QPixmap pm(420, 220);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 220);
    g.setColorAt(0, QColor(214, 226, 240));
    g.setColorAt(1, QColor(168, 188, 214));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(120, 140, 170));
    // A one-pixel outline is drawn one pixel past the rectangle's right and bottom, so without the
    // inset those two sides would fall outside the picture.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return pm;
}

// Picture list of the two buttons: normal, hot and pressed for pause, then for close.
QPixmap ButtonPicture(bool close, int state)
{
    // Indexed by state, which must be 0, 1 or 2.
    const QColor face[3] = {QColor(90, 110, 140), QColor(40, 90, 170), QColor(20, 50, 110)};
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (state > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == 1 ? QColor(255, 255, 255, 120) : QColor(0, 0, 0, 50));
        p.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
    }
    p.setPen(QPen(face[state], 3, Qt::SolidLine, Qt::RoundCap));
    if (close) {
        p.drawLine(7, 7, 17, 17);
        p.drawLine(17, 7, 7, 17);
    } else {
        p.drawLine(9, 6, 9, 18);
        p.drawLine(15, 6, 15, 18);
    }
    return pm;
}

// QIcon::On is the checked state, so PauseBtn keeps its pressed picture for as long as the pause
// lasts. Active is the picture for a button under the mouse.
QIcon ButtonIcon(bool close)
{
    QIcon icon;
    icon.addPixmap(ButtonPicture(close, 0), QIcon::Normal, QIcon::Off);
    icon.addPixmap(ButtonPicture(close, 1), QIcon::Active, QIcon::Off);
    icon.addPixmap(ButtonPicture(close, 2), QIcon::Normal, QIcon::On);
    icon.addPixmap(ButtonPicture(close, 2), QIcon::Active, QIcon::On);
    return icon;
}

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, QPoint at)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    return label;
}

// Maps a byte count to the bar: 1500 of 6000 gives 250. The cap holds the bar at 1000 when more
// was copied than was counted, as with 6100 of 6000, and a total of zero gives 0 instead of a
// division by zero.
int Scaled(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(std::min<qint64>(BarRange, done * BarRange / total));
}

} // namespace

// The jobs are given this through AskOnThreadOf(this, ...), so the prompt opens on the window's
// thread. Any result without a case of its own, mrCancel included, stops the whole job.
TOverwrite TCopyForm::AskThroughPrompt(const TCopyConflict &conflict)
{
    TAskCopyFrm *prompt = Prompt();
    prompt->Label1->setText(OverwriteQuestionText(conflict));
    switch (prompt->exec()) {
    case TAskCopyFrm::mrOk:
        return TOverwrite::Replace;
    case TAskCopyFrm::mrAll:
        return TOverwrite::ReplaceAll;
    case TAskCopyFrm::mrNo:
        return TOverwrite::Skip;
    case TAskCopyFrm::mrNoToAll:
        return TOverwrite::SkipAll;
    default:
        return TOverwrite::Cancel;
    }
}

// A prompt already in m_askForm is used as it is. Otherwise one is made at the first question and
// kept for later ones; as a child of this window it is deleted with it.
TAskCopyFrm *TCopyForm::Prompt()
{
    if (!m_askForm)
        m_askForm = new TAskCopyFrm(this);
    return m_askForm;
}

TCopyForm::TCopyForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CopyForm"));
    setWindowTitle(QStringLiteral("Копирование файлов"));
    setFixedSize(457, 227);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Background());
    Image1->setGeometry(0, 0, 420, 220);
    // A label does nothing with the mouse by itself; eventFilter() turns presses on the picture
    // into dragging the window.
    Image1->installEventFilter(this);

    PauseBtn = new QToolButton(this);
    PauseBtn->setObjectName(QStringLiteral("PauseBtn"));
    PauseBtn->setToolTip(QStringLiteral("Пауза"));
    PauseBtn->setCheckable(true);
    PauseBtn->setAutoRaise(true);
    PauseBtn->setIcon(ButtonIcon(false));
    PauseBtn->setIconSize(QSize(24, 24));
    PauseBtn->setGeometry(365, 2, 24, 24);
    // The toggled signal also fires when code changes the button, which is why showEvent() blocks
    // signals while resetting it.
    GuardedConnect(PauseBtn, &QToolButton::toggled, this, [this] { PauseBtnClick(); });
    CloseBtn = new QToolButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setToolTip(QStringLiteral("Отмена"));
    CloseBtn->setAutoRaise(true);
    CloseBtn->setIcon(ButtonIcon(true));
    CloseBtn->setIconSize(QSize(24, 24));
    CloseBtn->setGeometry(392, 2, 24, 24);
    GuardedConnect(CloseBtn, &QToolButton::clicked, this, [this] { CloseBtnClick(); });

    MyCheckBox1 = new QCheckBox(QStringLiteral("Автодокачка"), this);
    MyCheckBox1->setObjectName(QStringLiteral("MyCheckBox1"));
    MyCheckBox1->setGeometry(267, 6, 91, 16);
    MyCheckBox1->setToolTip(
        QStringLiteral("Файл, скопированный не до конца, дописывается с места остановки"));
    // Passes a change on to a job already made. Before that both pointers are empty, and
    // StartCopy() reads the box itself.
    GuardedConnect(MyCheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (m_job)
            m_job->AutoResume = on;
        if (m_move)
            m_move->SetAutoResume(on);
    });

    Label3DF1 = MakeLabel(this, QStringLiteral("Label3DF1"), QStringLiteral("Откуда:"), {3, 31});
    auto sunken = [this](const QString &name, const QString &text, int y) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText); // paths, which may read as markup
        label->setWordWrap(true);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(48, y, 366, 36);
        return label;
    };
    SLab = sunken(QStringLiteral("SLab"), QStringLiteral("Source"), 31);
    Label3DF3 = MakeLabel(this, QStringLiteral("Label3DF3"), QStringLiteral("Куда:"), {15, 70});
    Dlab = sunken(QStringLiteral("Dlab"), QStringLiteral("Dest"), 70);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(5, 112, 408, 81);
    Label3DF2 =
        MakeLabel(this, QStringLiteral("Label3DF2"), QStringLiteral("Общий ход:"), {10, 116});
    AllPB = new QProgressBar(this);
    AllPB->setObjectName(QStringLiteral("AllPB"));
    AllPB->setGeometry(9, 131, 399, 20);
    Label3DF4 = MakeLabel(this, QStringLiteral("Label3DF4"), QStringLiteral("Текущее копирование:"),
                          {9, 153});
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setGeometry(9, 168, 399, 20);
    for (QProgressBar *bar : {AllPB, PB}) {
        bar->setRange(0, BarRange);
        bar->setTextVisible(false);
    }
    FCNameLab = new QLabel(this);
    FCNameLab->setObjectName(QStringLiteral("FCNameLab"));
    FCNameLab->setTextFormat(Qt::PlainText);
    FCNameLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FCNameLab->setGeometry(5, 198, 408, 14);
    NumbersLab = new QLabel(this);
    NumbersLab->setObjectName(QStringLiteral("NumbersLab"));
    NumbersLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    NumbersLab->setGeometry(80, 116, 328, 14);

    auto timer = [this](const QString &name, int interval, void (TCopyForm::*handler)()) {
        auto *t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        GuardedConnect(t, &QTimer::timeout, this, [this, handler] { (this->*handler)(); });
        return t;
    };
    // TCopier starts this one just before exec(); it fires once and lets Timer begin the speed
    // tooltip.
    StartTimer = timer(QStringLiteral("StartTimer"), 200, &TCopyForm::StartTimerTimer);
    StartTimer->setSingleShot(true);
    Timer = timer(QStringLiteral("Timer"), 8000, &TCopyForm::TimerTimer);
    // Besides closing the window, this timer refreshes the bars ten times a second.
    CloseTimer = timer(QStringLiteral("CloseTimer"), 100, &TCopyForm::CloseTimerTimer);
}

// Defined here, where the headers of TCopyJob and TMoveJob are included, because deleting them
// through unique_ptr needs the complete types.
TCopyForm::~TCopyForm() = default;

void TCopyForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    // One window serves many showings, so the last job and its flags stay until here. A stop
    // request left over would make StartCopy() close the window at once.
    m_job.reset();
    m_move.reset();
    m_done = m_stopRequested = false;
    m_pausedMs = 0;
    setWindowTitle(Moving ? QStringLiteral("Перемещение файлов")
                          : QStringLiteral("Копирование файлов"));
    const QStringList names = SourceListNames(Source);
    // With three sources this reads as the first name and "и ещё 2". An empty list falls back to
    // Source itself.
    SLab->setText(
        names.size() > 1
            ? QStringLiteral("%1 и ещё %2").arg(DisplayName(names.front())).arg(names.size() - 1)
            : DisplayName(names.value(0, Source)));
    NumbersLab->clear();
    Dlab->setText(DisplayName(Dest));
    AllPB->setValue(0);
    PB->setValue(0);
    FCNameLab->clear();
    // Undoes CloseBtnClick(), which leaves the button disabled.
    CloseBtn->setEnabled(true);
    AllPB->setToolTip(QString());
    {
        // If the last showing ended while paused, an unblocked toggle would run PauseBtnClick()
        // and add that old pause to the m_pausedMs just set to zero.
        const QSignalBlocker blocker(PauseBtn);
        PauseBtn->setChecked(false);
    }
    emit Showing();
    // The copy starts from the event loop, once the window has been put on screen.
    const int showing = ++m_showing;
    // The number taken above ties this start to its showing: if the window was closed and shown
    // again before the event loop got here, the older call sees a different m_showing and does
    // nothing.
    QTimer::singleShot(0, this, [this, showing] {
        Guard([&] {
            if (showing == m_showing && isVisible() && !Running())
                StartCopy();
        });
    });
}

void TCopyForm::StartCopy()
{
    // The window was closed before the job was made, so there is nothing to cancel or wait for.
    // StartTimer is stopped so that it does not fire after the close.
    if (m_stopRequested) {
        StartTimer->stop();
        done(mrCancel);
        return;
    }
    if (Moving) {
        // A move takes the whole list as one job, while a copy below takes Source as a single
        // path; TCopier::CopyEach shows the window once per source.
        m_move = std::make_unique<TMoveJob>(SourceListNames(Source), Dest);
        m_move->SetAutoResume(MyCheckBox1->isChecked());
        m_move->SetPaused(PauseBtn->isChecked());
        m_move->AskOnThreadOf(this, [this](const TCopyConflict &c) { return AskThroughPrompt(c); });
        // Connected before Start(), so that even a job that ends at once is noticed.
        GuardedConnect(m_move.get(), &TMoveJob::Finished, this, [this] {
            m_done = true;
            CloseTimerTimer();
        });
        m_clock.start();
        m_move->Start();
        CloseTimer->start();
        return;
    }
    m_job = std::make_unique<TCopyJob>(QStringList{Source}, Dest);
    m_job->AutoResume = MyCheckBox1->isChecked();
    m_job->SetPaused(PauseBtn->isChecked());
    m_job->AskOnThreadOf(this, [this](const TCopyConflict &c) { return AskThroughPrompt(c); });
    GuardedConnect(m_job.get(), &TCopyJob::Finished, this, [this] {
        m_done = true;
        CloseTimerTimer();
    });
    m_clock.start();
    m_job->Start();
    // CloseTimerTimer() closes the window only while this timer is active. Should Finished be
    // handled before this line, m_done stays set and the first tick does the closing.
    CloseTimer->start();
}

void TCopyForm::StartTimerTimer()
{
    // The speed is worth showing only once the copy has run for a moment.
    StartTimer->stop();
    if (Running() && !m_done)
        Timer->start();
}

void TCopyForm::ShowProgress()
{
    if (!Running())
        return;
    // One snapshot feeds the numbers and both bars, so they agree with each other.
    const TCopyProgress p = m_move ? m_move->Progress() : m_job->Progress();
    ShowNumbers(p);
    // With no bytes to count, as when all files are empty, the bar jumps from 0 to full once the
    // last file is done: 2 of 3 files shows 0, 3 of 3 shows 1000.
    AllPB->setValue(p.totalBytes > 0
                        ? Scaled(p.doneBytes, p.totalBytes)
                        : (p.totalFiles > 0 && p.doneFiles == p.totalFiles ? BarRange : 0));
    PB->setValue(p.fileSize > 0 ? Scaled(p.fileDone, p.fileSize) : 0);
    if (m_stopRequested)
        return; // the line says the stop until the window closes
    FCNameLab->setText(FCNameLab->fontMetrics().elidedText(DisplayName(p.CurrentName()),
                                                           Qt::ElideMiddle, FCNameLab->width()));
}

void TCopyForm::ShowNumbers(const TCopyProgress &p)
{
    if (p.totalBytes <= 0) {
        NumbersLab->setText(
            p.totalFiles > 0 ? QStringLiteral("файлов: %1 из %2").arg(p.doneFiles).arg(p.totalFiles)
                             : QString());
        return;
    }
    // Paused time is no copying time.
    qint64 ms = m_clock.isValid() ? m_clock.elapsed() - m_pausedMs : 0;
    // m_pausedMs holds only pauses that have ended, so the one still running is taken off here.
    // With 10 s on the clock, 2 s of earlier pauses and 3 s of the present one, 5 s count.
    if (PauseBtn->isChecked() && m_pausedAt.isValid())
        ms -= m_pausedAt.elapsed();
    NumbersLab->setText(TransferNumbersText(p.doneBytes, p.totalBytes, ms));
}

// Called by every tick and by the Finished handlers, so the last counters are drawn before the
// window closes.
void TCopyForm::CloseTimerTimer()
{
    ShowProgress();
    if (!m_done || !CloseTimer->isActive())
        return;
    // Stopped before the report and done(): any further call then returns at the test above, and
    // the outcome is reported once.
    CloseTimer->stop();
    Timer->stop();
    if (m_move) {
        m_move->Wait();
        ReportMoveOutcome(*m_move, windowTitle());
        done(m_move->Succeeded() ? mrOk : m_move->WasCancelled() ? mrCancel : mrAbort);
        return;
    }
    m_job->Wait();
    ReportCopyOutcome(*m_job, windowTitle());
    // Success is asked first, then a stop; what remains is a failure, mrAbort. TCopier::CopyEach
    // depends on the difference: mrCancel ends its list, while mrAbort lets the next source go on.
    const int verdict = m_job->Succeeded() ? mrOk : m_job->WasCancelled() ? mrCancel : mrAbort;
    done(verdict);
}

void TCopyForm::TimerTimer()
{
    if (!Running() || PauseBtn->isChecked())
        return;
    const TCopyProgress p = m_move ? m_move->Progress() : m_job->Progress();
    const double seconds = m_clock.elapsed() / 1000.0;
    // Nothing copied yet would make the rate zero, and the time left is divided by it.
    if (seconds <= 0 || p.doneBytes <= 0)
        return;
    const double rate = p.doneBytes / seconds;
    // The rate is an average since the start, not the speed of the moment. 30,000,000 of
    // 90,000,000 bytes in 10 s give 3,000,000 a second and 20 s left, shown as 0:20.
    const qint64 left = qint64((p.totalBytes - p.doneBytes) / rate);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    AllPB->setToolTip(QStringLiteral("%1/с, осталось %2:%3")
                          .arg(ru.formattedDataSize(qint64(rate)), QString::number(left / 60),
                               QStringLiteral("%1").arg(left % 60, 2, 10, QLatin1Char('0'))));
}

void TCopyForm::PauseBtnClick()
{
    // Paused time is no copying time: the speed leaves it out.
    if (PauseBtn->isChecked())
        m_pausedAt.start();
    else if (m_pausedAt.isValid())
        m_pausedMs += m_pausedAt.elapsed();
    // With no job yet there is nobody to tell; StartCopy() hands the button's state to the job it
    // makes.
    if (m_job)
        m_job->SetPaused(PauseBtn->isChecked());
    if (m_move)
        m_move->SetPaused(PauseBtn->isChecked());
}

void TCopyForm::CloseBtnClick()
{
    // Also keeps ShowProgress() from writing a file name over the "Остановка…" line set below.
    m_stopRequested = true;
    // Said at once: a share that went silent may hold the copy's end for a moment.
    FCNameLab->setText(QStringLiteral("Остановка…"));
    CloseBtn->setEnabled(false);
    if (m_job)
        m_job->Cancel(); // the window closes once the copy has cleaned up
    if (m_move)
        m_move->Cancel();
    // Not started yet: the start sees the request and closes the window from the event loop.
}

// QDialog's own version would hide the window while the job still runs. Escape therefore only asks
// for a stop, and the job's end gives the result.
void TCopyForm::reject()
{
    CloseBtnClick();
}

bool TCopyForm::eventFilter(QObject *watched, QEvent *event)
{
    // The window has no frame: the background picture moves it.
    if (watched == Image1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->button() == Qt::LeftButton) {
                m_dragging = true;
                // Remembers where inside the window it was gripped. Pressed at (510, 320) with the
                // corner at (500, 300), the offset is (10, 20); a cursor at (610, 350) then puts
                // the corner at (600, 330).
                m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
            }
            return true;
        }
        case QEvent::MouseMove:
            if (m_dragging)
                move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragOffset);
            // Moves without a left-button grip are swallowed too, and leave the window where it
            // is.
            return true;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
