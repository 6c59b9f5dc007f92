#include "viewer/TViewerPage.h"

#include "components/TAnchorPanel.h"
#include "components/TCoolTrackBar.h"
#include "components/TEventHook.h"
#include "components/TJobWindow.h"
#include "folders/Folders.h"
#include "folders/TFolderJob.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/Shell.h"
#include "settings/TOptions.h"
#include "viewer/TGifView.h"
#include "viewer/TImageView.h"

#include <QAudioOutput>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <utility>

namespace {

constexpr QSize kTabDesign(403, 412);
constexpr QSize kPageDesign(395, 384);

enum TButtonPicture { PlayPicture, PausePicture, ClosePicture };

QIcon ButtonIcon(TButtonPicture kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case PlayPicture:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 110, 0));
        p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
        break;
    case PausePicture:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 30, 120));
        p.drawRect(4, 3, 3, 10);
        p.drawRect(9, 3, 3, 10);
        break;
    case ClosePicture:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    }
    return QIcon(pm);
}

QToolButton *FlatButton(const QString &name, TButtonPicture picture)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(ButtonIcon(picture));
    return b;
}

void ShowNotice(const QString &text)
{
    Dialogs().MessageBox(text, QStringLiteral("Tavrix"), Mb::Ok);
}

/// The largest picture fetched from a share for viewing.
constexpr qint64 kSharePictureLimit = 256LL << 20;

/// A local copy of a picture read from a share, under the picture's own name in a folder of
/// ours that holds only the picture shown last. Throws ETavrixError with the reason when it
/// cannot be had.
QString SharePictureCopy(const QString &url, const std::optional<QByteArray> &bytes)
{
    static std::unique_ptr<QTemporaryDir> folder;
    const QString name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    if (!bytes)
        throw ETavrixError(
            QStringLiteral("Не удалось показать картинку %1: файл слишком велик").arg(name));
    // A new folder each time: the animation of the picture before may still read its file.
    auto fresh = std::make_unique<QTemporaryDir>();
    QFile copy(fresh->filePath(name));
    if (!fresh->isValid() || !copy.open(QIODevice::WriteOnly) ||
        copy.write(*bytes) != bytes->size())
        throw ETavrixError(
            QStringLiteral("Не удалось показать картинку %1: %2").arg(name, copy.errorString()));
    copy.close();
    std::swap(folder, fresh);
    return copy.fileName();
}

} // namespace

void TViewerPage::ChooseMediaBackend()
{
    // Debian's Qt also ships an FFmpeg backend, which crashes where there is no sound device.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

TViewerPage::TViewerPage(QWidget *viewTab,
                         std::unique_ptr<TViewerHost> host,
                         const TOptions &options)
    : QObject(viewTab)
    , ViewTab(viewTab)
    , m_hostPtr(std::move(host))
    , m_host(*m_hostPtr)
    , m_options(options)
{
    setObjectName(QStringLiteral("ViewerPage"));
    m_root = new TAnchorPanel(ViewTab, QStringLiteral("ViewRoot"), kTabDesign);
    m_root->setFrameShape(QFrame::NoFrame);
    QLayout *layout = ViewTab->layout();
    if (!layout) {
        layout = new QVBoxLayout(ViewTab);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(m_root);

    ViewPC = new QTabWidget;
    ViewPC->setObjectName(QStringLiteral("ViewPC"));
    // Tabs drawn as buttons.
    ViewPC->tabBar()->setDrawBase(false);
    ViewPC->tabBar()->setExpanding(false);
    ViewPC->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid palette(mid); border-radius: 3px; padding: 2px 8px;"
        " margin: 2px 1px; background: palette(button); }"
        "QTabBar::tab:selected { background: palette(midlight); border-color: palette(dark); }"));
    m_root->Place(ViewPC, QRect(QPoint(0, 0), kTabDesign), akLeft | akTop | akRight | akBottom);

    ImagesPage = new TAnchorPanel(nullptr, QStringLiteral("ImagesPage"), kPageDesign);
    TextPage = new TAnchorPanel(nullptr, QStringLiteral("TextPage"), kPageDesign);
    MediaPage = new TAnchorPanel(nullptr, QStringLiteral("MediaPage"), kPageDesign);
    ViewPC->addTab(ImagesPage, QStringLiteral("Images"));
    ViewPC->addTab(TextPage, QStringLiteral("Text"));
    ViewPC->addTab(MediaPage, QStringLiteral("Sound\\Video"));

    BuildImages();
    BuildText();
    BuildMedia();

    BitBtn1 = FlatButton(QStringLiteral("BitBtn1"), ClosePicture);
    BitBtn1->setAutoRaise(false);
    BitBtn1->setIconSize(QSize(16, 16));
    m_root->Place(BitBtn1, QRect(374, 0, 26, 27), akTop | akRight);
    BitBtn1->raise();
    GuardedConnect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });

    MediaTimer = new QTimer(this);
    MediaTimer->setObjectName(QStringLiteral("MediaTimer"));
    MediaTimer->setInterval(1000);
    GuardedConnect(MediaTimer, &QTimer::timeout, this, [this] { MediaTimerTimer(); });
    MediaTimer->start();

    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        if (m_pending)
            CheckOpen(m_pending->serial, true);
    });
}

TViewerPage::~TViewerPage()
{
    // The player must not deliver frames to a surface that goes first.
    if (MediaPlayer1)
        MediaPlayer1->setVideoOutput(nullptr);
}

void TViewerPage::BuildImages()
{
    ViewImage = new TImageView(nullptr, QStringLiteral("ViewImage"));
    ImagesPage->Place(ViewImage, QRect(0, 0, 395, 384), akLeft | akTop | akRight | akBottom);
    // A large picture is decoded later: its failure comes as the same error box.
    GuardedConnect(ViewImage, &TImageView::Failed, this,
                   [](const QString &message) { throw ETavrixError(message); });
    gif = new TGifView(nullptr, QStringLiteral("gif"));
    ImagesPage->Place(gif, QRect(0, 0, 395, 384), akLeft | akTop | akRight | akBottom);
    gif->hide();

    PopupMenu5 = new QMenu(gif);
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    N31 = PopupMenu5->addAction(QStringLiteral("Наложение"));
    N31->setObjectName(QStringLiteral("N31"));
    N32 = PopupMenu5->addAction(QStringLiteral("Перекрытие"));
    N32->setObjectName(QStringLiteral("N32"));
    GuardedConnect(N31, &QAction::triggered, this, [this] { N31Click(); });
    GuardedConnect(N32, &QAction::triggered, this, [this] { N32Click(); });
    gif->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gif, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu5->popup(gif->mapToGlobal(at)); });
}

void TViewerPage::BuildText()
{
    CheckBox1 = new QCheckBox(QStringLiteral("Перенос по словам"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    TextPage->Place(CheckBox1, QRect(2, -1, 124, 17));
    GuardedConnect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });

    memo1 = new QPlainTextEdit;
    memo1->setObjectName(QStringLiteral("memo1"));
    memo1->setReadOnly(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    memo1->setFont(font);
    memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextPage->Place(memo1, QRect(1, 17, 393, 366), akLeft | akTop | akRight | akBottom);

    // F3 and Esc close the viewer from its text as F3 does from the panes; a sound goes on.
    for (QWidget *control : {static_cast<QWidget *>(memo1), static_cast<QWidget *>(CheckBox1)})
        TEventHook::Install(control, [this](QEvent *event) {
            if (event->type() != QEvent::KeyPress)
                return false;
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() != Qt::Key_F3 && key->key() != Qt::Key_Escape) ||
                key->modifiers() != Qt::NoModifier)
                return false;
            m_host.ShowViewer(false);
            return true;
        });
}

void TViewerPage::BuildMedia()
{
    SpeedButton2 = FlatButton(QStringLiteral("SpeedButton2"), PlayPicture);
    MediaPage->Place(SpeedButton2, QRect(3, 2, 28, 22));
    GuardedConnect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    SpeedButton3 = FlatButton(QStringLiteral("SpeedButton3"), PausePicture);
    MediaPage->Place(SpeedButton3, QRect(34, 2, 28, 22));
    GuardedConnect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });

    PlayerTB = new TCoolTrackBar(nullptr, QStringLiteral("PlayerTB"));
    PlayerTB->SetAnchors(akLeft | akTop | akRight);
    MediaPage->Place(PlayerTB, QRect(69, 6, 322, 14), PlayerTB->Anchors());
    PlayerTB->Loaded();
    GuardedConnect(PlayerTB, &TCoolTrackBar::OnValueChanged, this,
                   [this] { PlayerTBValueChanged(); });

    Monitor = new QFrame;
    Monitor->setObjectName(QStringLiteral("Monitor"));
    MediaPage->Place(Monitor, QRect(1, 25, 393, 357), akLeft | akTop | akRight | akBottom);
    TEventHook::Install(Monitor, [this](QEvent *event) {
        if (event->type() == QEvent::Resize)
            ClipVideo();
        return false;
    });
}

void TViewerPage::MakePlayer()
{
    // The multimedia back end loads a good part of GStreamer: built when a sound or video is
    // first opened, not at every start of the program.
    if (MediaPlayer1)
        return;
    VideoSurface = new QVideoWidget(Monitor);
    VideoSurface->setObjectName(QStringLiteral("VideoSurface"));
    // The surface is the part of the video's rectangle inside Monitor: the picture covers it
    // in its own proportions, so what lies outside is cut.
    VideoSurface->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
    VideoSurface->setGeometry(Monitor->rect());
    // Shown once a video plays.
    VideoSurface->hide();

    ChooseMediaBackend();
    MediaPlayer1 = new QMediaPlayer(this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    AudioOutput = new QAudioOutput(this);
    MediaPlayer1->setAudioOutput(AudioOutput);
    MediaPlayer1->setVideoOutput(VideoSurface);

    // Outcomes are looked at from the event loop: a status may change inside setSource.
    auto check = [this] {
        if (!m_pending)
            return;
        const quint64 serial = m_pending->serial;
        QMetaObject::invokeMethod(
            this, [this, serial] { CheckOpen(serial, false); }, Qt::QueuedConnection);
    };
    connect(MediaPlayer1, &QMediaPlayer::mediaStatusChanged, this, check);
    connect(MediaPlayer1, &QMediaPlayer::errorOccurred, this, [this, check] {
        if (m_pending)
            m_openError = true;
        check();
    });
    // The size is taken from the frame: asking the sink for it from its own signal deadlocks.
    connect(
        VideoSurface->videoSink(), &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame &frame) {
            if (m_rectPending && frame.isValid())
                PlaceVideo(frame.size());
        },
        Qt::QueuedConnection);
}

// ---- commands -------------------------------------------------------------------------

void TViewerPage::FastSeeBtnClick(const TFastSeeInput &in)
{
    CancelReads();
    // Paths of systems that may wait are asked by a job; the action runs on its answer.
    QStringList asked;
    FastSeeAction(in, [&asked](const QString &path) {
        if (PathMayWait(path))
            asked.append(path);
        return false;
    });
    if (asked.isEmpty()) {
        RunFastSee(FastSeeAction(in));
        return;
    }
    auto files = std::make_shared<QStringList>();
    TFolderJob *job = TFolderJob::Start(
        asked.first(),
        [asked, files](TFolderSystem &system, const std::atomic<bool> &cancelled) {
            for (const QString &path : asked) {
                if (cancelled.load())
                    return;
                // What cannot be asked is no file to view, as a missing one is not.
                try {
                    const std::optional<TFolderEntry> facts = system.Stat(path);
                    if (facts && !facts->IsFolder())
                        files->append(path);
                } catch (const ETavrixError &) {
                }
            }
        },
        this);
    m_seeJob = job;
    WatchFolderJob(job, ViewTab->window(), QStringLiteral("Чтение файла…"));
    GuardedConnect(job, &TFolderJob::Finished, this, [this, job, in, files] {
        job->deleteLater();
        if (m_seeJob != job)
            return;
        m_seeJob = nullptr;
        if (job->WasCancelled())
            return;
        RunFastSee(FastSeeAction(in, [files](const QString &path) {
            return PathMayWait(path) ? files->contains(path) : ViewableFile(path);
        }));
    });
}

void TViewerPage::ViewCopy(const TFastSeeInput &in, const QString &copy)
{
    if (!std::exchange(m_copyHook, true)) {
        // Closed by any way (F3, Esc, its button, another page, the window): done with the copy.
        TEventHook::Install(ViewTab, [this](QEvent *event) {
            if (event->type() == QEvent::Hide && !event->spontaneous())
                DropCopy();
            return false;
        });
    }
    DropCopy();
    m_copy = copy;
    FastSeeBtnClick(in);
    // F3 that closed the viewer, or a file of no kind the viewer shows.
    if (!m_copyShown || !m_host.ViewerShowing())
        DropCopy();
}

void TViewerPage::TakeFile(const QString &path)
{
    if (path == m_copy)
        m_copyShown = true;
    else
        DropCopy();
}

void TViewerPage::DropCopy()
{
    if (m_copy.isEmpty())
        return;
    const QString copy = std::exchange(m_copy, QString());
    m_copyShown = false;
    // A sound still playing keeps reading the file it opened.
    QFile::remove(copy);
    QDir().rmdir(QFileInfo(copy).path());
}

void TViewerPage::RunFastSee(const TFastSeeAction &action)
{
    if (action.rightPage)
        m_host.ShowViewer(*action.rightPage == TRightPage::Viewer);
    for (const QString &path : action.paths)
        ViewFile(path);
}

void TViewerPage::CancelReads()
{
    for (QPointer<TFolderJob> *slot : {&m_readJob, &m_seeJob}) {
        if (TFolderJob *job = *slot) {
            *slot = nullptr;
            job->disconnect(this);
            job->Cancel();
            job->deleteLater();
        }
    }
}

void TViewerPage::ReadAside(const QString &path,
                            qint64 limit,
                            std::function<void(const TRead &)> done)
{
    auto read = std::make_shared<TRead>();
    TFolderJob *job = TFolderJob::Start(
        path,
        [path, limit, read](TFolderSystem &system, const std::atomic<bool> &cancelled) {
            const std::optional<TFolderEntry> facts = system.Stat(path);
            if (!facts || facts->IsFolder())
                return;
            read->file = true;
            const std::unique_ptr<TFolderFile> file = system.OpenRead(path);
            const std::int64_t size = file->Facts().size;
            if (size > limit)
                return;
            // Read in pieces the server takes in one request each, bounded by the size seen:
            // a file that grows after the size check is cut there.
            constexpr std::int64_t piece = 1 << 20;
            QByteArray data;
            data.resize(qsizetype(size));
            std::int64_t length = 0;
            while (length < size && !cancelled.load()) {
                const std::int64_t n =
                    file->Read(data.data() + length, std::min(piece, size - length));
                if (n <= 0)
                    break;
                length += n;
            }
            data.truncate(qsizetype(length));
            file->Close();
            read->bytes = std::move(data);
        },
        this);
    m_readJob = job;
    WatchFolderJob(job, ViewTab->window(), QStringLiteral("Чтение файла…"));
    GuardedConnect(job, &TFolderJob::Finished, this, [this, job, read, done] {
        job->deleteLater();
        if (m_readJob != job)
            return;
        m_readJob = nullptr;
        if (job->WasCancelled())
            return;
        if (!job->Error().isEmpty())
            throw ETavrixError(job->Error());
        if (read->file)
            done(*read);
    });
}

void TViewerPage::ViewFile(const QString &path)
{
    Guard([&] { DoViewFile(path); });
}

void TViewerPage::ShowPicture(const QString &shown, bool animated)
{
    if (animated) {
        ViewImage->hide();
        gif->show();
        gif->LoadFromFile(shown);
    } else {
        gif->hide();
        ViewImage->show();
        ViewImage->LoadFromFile(shown);
    }
}

void TViewerPage::DoViewFile(const QString &path)
{
    if (!m_host.ViewerShowing())
        return;
    CancelReads();
    const TViewSteps steps = ViewSteps(
        path, {m_options.ImageExts, m_options.TextExts, m_options.VideoExts, m_options.AudioExts});
    if (steps.image || steps.text || steps.video || steps.audio)
        TakeFile(path);
    // A sound or video file still opening is given up for the new one.
    if (steps.video || steps.audio) {
        m_pending.reset();
        m_openTimer.stop();
    }
    const bool mayWait = PathMayWait(path);
    if (mayWait && (steps.image || steps.text)) {
        // Read off the window's thread; the pages change once the file is here. A picture
        // goes into a local copy of the same name, which the views read (an animation keeps
        // reading it while it plays).
        const qint64 limit = steps.image ? std::max(kSharePictureLimit, kMemoLimit) : kMemoLimit;
        ReadAside(path, limit, [this, path, steps](const TRead &read) {
            if (steps.image) {
                ViewPC->setCurrentIndex(0);
                ShowPicture(SharePictureCopy(path, read.bytes), steps.gif);
            }
            if (steps.text) {
                ViewPC->setCurrentIndex(1);
                memo1->clear();
                ShowMemo(read.bytes && read.bytes->size() <= kMemoLimit
                             ? std::optional<QString>(MemoText(*read.bytes))
                             : std::nullopt);
            }
            if (!m_playerFileName.isEmpty())
                PausePlayer();
        });
    }
    if (steps.image && !mayWait) {
        ViewPC->setCurrentIndex(0);
        ShowPicture(path, steps.gif);
        if (!m_playerFileName.isEmpty())
            PausePlayer();
    }
    if (steps.text && !mayWait) {
        ViewPC->setCurrentIndex(1);
        DoLoadMemo(path);
        if (!m_playerFileName.isEmpty())
            PausePlayer();
    }
    if ((steps.video || steps.audio) && mayWait) {
        // The player reads local files only: a share's sound or video fails to load.
        ViewPC->setCurrentIndex(2);
        if (!m_playerFileName.isEmpty())
            PausePlayer();
        m_playerFileName = path;
        OpenFailed(TPendingOpen{++m_openSerial, path, steps.video, false});
        return;
    }
    // The media framework takes a file as a URL of valid text, which would name the look-alike.
    if ((steps.video || steps.audio) && RefusedByDesktop(path))
        return;
    if (steps.video) {
        ViewPC->setCurrentIndex(2);
        StartOpen(path, true, steps.audio);
        return;
    }
    if (steps.audio) {
        ViewPC->setCurrentIndex(2);
        StartOpen(path, false, false);
    }
}

void TViewerPage::ShowMemo(const std::optional<QString> &text)
{
    if (!text) {
        ShowNotice(QStringLiteral("Файл слишком велик, для просмотра его как текст"));
        return;
    }
    memo1->setPlainText(*text);
}

void TViewerPage::DoLoadMemo(const QString &path)
{
    if (PathMayWait(path)) {
        CancelReads();
        ReadAside(path, kMemoLimit, [this](const TRead &read) {
            memo1->clear();
            ShowMemo(read.bytes ? std::optional<QString>(MemoText(*read.bytes)) : std::nullopt);
        });
        return;
    }
    if (!ViewableFile(path))
        return;
    memo1->clear();
    ShowMemo(ReadMemoText(path));
}

void TViewerPage::ViewFileAsText(const QString &path)
{
    Guard([&] {
        if (PathMayWait(path)) {
            // The viewer shows once the share said it is a file and gave its text.
            CancelReads();
            TakeFile(path);
            ReadAside(path, kMemoLimit, [this](const TRead &read) {
                m_host.ShowViewer(true);
                ViewPC->setCurrentIndex(1);
                memo1->clear();
                ShowMemo(read.bytes ? std::optional<QString>(MemoText(*read.bytes)) : std::nullopt);
            });
            return;
        }
        if (!ViewableFile(path))
            return;
        CancelReads();
        TakeFile(path);
        m_host.ShowViewer(true);
        ViewPC->setCurrentIndex(1);
        DoLoadMemo(path);
    });
}

void TViewerPage::CheckBox1Click()
{
    memo1->setLineWrapMode(CheckBox1->isChecked() ? QPlainTextEdit::WidgetWidth
                                                  : QPlainTextEdit::NoWrap);
}

void TViewerPage::BitBtn1Click()
{
    m_host.ShowViewer(false);
    if (!m_playerFileName.isEmpty())
        PausePlayer();
}

void TViewerPage::N31Click()
{
    gif->SetDrawStyle(TGifView::dsOverDraw);
}

void TViewerPage::N32Click()
{
    gif->SetDrawStyle(TGifView::dsDrawOne);
}

void TViewerPage::SpeedButton2Click()
{
    // At the end of the medium the player starts again from the beginning.
    if (!HasMedia())
        return;
    if (m_pending)
        m_pending->paused = false;
    else
        MediaPlayer1->play();
}

void TViewerPage::SpeedButton3Click()
{
    if (!m_playerFileName.isEmpty())
        PausePlayer();
}

void TViewerPage::MediaTimerTimer()
{
    if (!HasMedia())
        return;
    const qint64 p = MediaPlayer1->position(), n = MediaPlayer1->duration();
    // At the end the bar keeps its last value.
    if (p == n)
        return;
    const int length = int(std::clamp<qint64>(n, 0, INT_MAX));
    if (length != PlayerTB->Max())
        PlayerTB->SetMax(length);
    PlayerTB->SetValue(int(std::clamp<qint64>(MediaPlayer1->position(), 0, INT_MAX)));
}

void TViewerPage::PlayerTBValueChanged()
{
    if (!HasMedia())
        return;
    MediaPlayer1->setPosition(PlayerTB->Value());
    MediaPlayer1->play();
}

void TViewerPage::PausePlayer()
{
    // A file still opening is opened but not started.
    if (m_pending)
        m_pending->paused = true;
    // QMediaPlayer::stop would rewind; our stop keeps the position.
    else if (MediaPlayer1 && MediaPlayer1->playbackState() == QMediaPlayer::PlayingState)
        MediaPlayer1->pause();
}

// ---- opening sound and video ----------------------------------------------------------

void TViewerPage::StartOpen(const QString &path, bool video, bool thenAudio)
{
    MakePlayer();
    if (!video)
        VideoSurface->hide();
    m_playerFileName = path;
    m_pending = TPendingOpen{++m_openSerial, path, video, thenAudio};
    m_openError = false;
    m_rectPending = false;
    // Opening closes the file open before, also when it is the same file.
    MediaPlayer1->setSource(QUrl());
    m_openError = false;
    MediaPlayer1->setSource(QUrl::fromLocalFile(path));
    m_openTimer.start(kOpenTimeoutMs);
    const quint64 serial = m_pending->serial;
    QMetaObject::invokeMethod(
        this, [this, serial] { CheckOpen(serial, false); }, Qt::QueuedConnection);
}

void TViewerPage::CheckOpen(quint64 serial, bool timedOut)
{
    if (!m_pending || m_pending->serial != serial)
        return;
    const QMediaPlayer::MediaStatus status = MediaPlayer1->mediaStatus();
    const bool failed = m_openError || status == QMediaPlayer::InvalidMedia ||
                        MediaPlayer1->error() != QMediaPlayer::NoError;
    const bool loaded = status == QMediaPlayer::LoadedMedia ||
                        status == QMediaPlayer::BufferingMedia ||
                        status == QMediaPlayer::BufferedMedia;
    if (!failed && !loaded && !timedOut)
        return;
    const TPendingOpen open = *m_pending;
    m_pending.reset();
    m_openTimer.stop();
    if (failed || !loaded)
        OpenFailed(open);
    else
        OpenSucceeded(open);
}

void TViewerPage::OpenFailed(const TPendingOpen &open)
{
    // No file stays open; the file name keeps the failed path. A share's sound or video fails
    // before any player is made.
    if (MediaPlayer1)
        MediaPlayer1->setSource(QUrl());
    if (VideoSurface)
        VideoSurface->hide();
    emit OpenFinished(open.path, false);
    ShowNotice(open.video ? QStringLiteral("Ошибка загрузки видео")
                          : QStringLiteral("Ошибка загрузки аудио"));
}

void TViewerPage::OpenSucceeded(const TPendingOpen &open)
{
    const bool place = open.video && MediaPlayer1->hasVideo();
    m_rectPending = place;
    // Sound after a video leaves no black surface over the page.
    VideoSurface->setVisible(MediaPlayer1->hasVideo() && (open.video || open.picture));
    if (!open.paused)
        MediaPlayer1->play();
    emit OpenFinished(open.path, true);
    if (open.thenAudio) {
        // The same file again as sound; its picture is still placed at its first frame.
        StartOpen(open.path, false, false);
        m_pending->paused = open.paused;
        m_pending->picture = place;
        m_rectPending = place;
        VideoSurface->setVisible(place);
    }
}

void TViewerPage::PlaceVideo(QSize videoSize)
{
    const std::optional<QRect> rect = VideoRect(videoSize, Monitor->size());
    m_rectPending = false;
    if (!rect)
        return;
    m_videoRect = *rect;
    ClipVideo();
    emit VideoPlaced(m_videoRect);
}

void TViewerPage::ClipVideo()
{
    // The surface is a native window, which its parent does not clip: a taller video would
    // cover the tabs, the buttons and the bar. It keeps inside Monitor itself.
    if (VideoSurface)
        VideoSurface->setGeometry(m_videoRect.isNull() ? Monitor->rect()
                                                       : m_videoRect & Monitor->rect());
}
