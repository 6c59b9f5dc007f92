#pragma once

#include "viewer/TViewerHost.h"
#include "viewer/ViewerLogic.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QAudioOutput;
class QCheckBox;
class QFrame;
class QMediaPlayer;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QVideoWidget;
class QWidget;
class TOptions;
class TAnchorPanel;
class TCoolTrackBar;
class TFolderJob;
class TGifView;
class TImageView;

/// The quick viewer on its page of the right half: pictures, animated GIF, text, sound and
/// video, with the playback buttons and the position bar.
class TViewerPage : public QObject
{
    Q_OBJECT
public:
    /// Builds the viewer's controls on \a viewTab and lives as long as it: its player goes
    /// before the video surface. The page keeps \a host; the extension lists are read from
    /// \a options at each view (the settings window replaces them).
    TViewerPage(QWidget *viewTab, std::unique_ptr<TViewerHost> host, const TOptions &options);
    ~TViewerPage() override;

    /// Chooses Qt's GStreamer media backend unless the user named one in QT_MEDIA_BACKEND.
    /// Must run before the program's first media player is made; the page does it itself.
    static void ChooseMediaBackend();

    // ---- components -------------------------------------------------------------------
    QWidget *ViewTab = nullptr;
    QTabWidget *ViewPC = nullptr;
    TAnchorPanel *ImagesPage = nullptr, *TextPage = nullptr, *MediaPage = nullptr;
    TImageView *ViewImage = nullptr;
    TGifView *gif = nullptr;
    QMenu *PopupMenu5 = nullptr;
    QAction *N31 = nullptr, *N32 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPlainTextEdit *memo1 = nullptr;
    QToolButton *SpeedButton2 = nullptr, *SpeedButton3 = nullptr;
    TCoolTrackBar *PlayerTB = nullptr;
    QFrame *Monitor = nullptr;
    QVideoWidget *VideoSurface = nullptr; ///< inside Monitor, at the picture's rectangle cut there
    QMediaPlayer *MediaPlayer1 = nullptr;
    QAudioOutput *AudioOutput = nullptr;
    QToolButton *BitBtn1 = nullptr;
    QTimer *MediaTimer = nullptr;

    // ---- commands -----------------------------------------------------------------------
    /// The quick view command with what the window's lists and boxes show now.
    void FastSeeBtnClick(const TFastSeeInput &in);
    /// The quick view command on \a copy, a temporary copy made for it (an archive's entry): as
    /// FastSeeBtnClick with \a in, and the copy (its folder too, once empty) is removed as soon as
    /// the viewer shows another file or closes, at once when the viewer does not show it.
    void ViewCopy(const TFastSeeInput &in, const QString &copy);
    /// The temporary copy the viewer holds, empty when none.
    const QString &ViewedCopy() const { return m_copy; }
    /// Shows a file by its extension; nothing unless the viewer is showing. Sound and video
    /// open in the background: OpenFinished tells the outcome.
    void ViewFile(const QString &path);
    /// Shows any existing file as text; the player is not stopped.
    void ViewFileAsText(const QString &path);
    void CheckBox1Click();
    void BitBtn1Click();
    void N31Click();
    void N32Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void MediaTimerTimer();
    void PlayerTBValueChanged();

    // ---- state --------------------------------------------------------------------------
    /// The last file given to the player, also when opening it failed; empty before any.
    QString PlayerFileName() const { return m_playerFileName; }
    /// True while a sound or video file is being opened.
    bool IsOpening() const { return m_pending.has_value(); }
    /// True while a file of a system that may wait (a share) is asked or read by a job.
    bool IsReading() const { return !m_readJob.isNull() || !m_seeJob.isNull(); }
    /// The rectangle the last video's picture got inside Monitor (it may reach past Monitor's
    /// edges, where the picture is cut); empty before any.
    QRect VideoRectangle() const { return m_videoRect; }

    /// How long a sound or video file may take to open before it counts as failed.
    static constexpr int kOpenTimeoutMs = 5000;

signals:
    /// A sound or video file was opened (\a ok) or failed to open.
    void OpenFinished(const QString &path, bool ok);
    /// The video's picture was placed inside Monitor.
    void VideoPlaced(const QRect &rect);

private:
    struct TPendingOpen
    {
        quint64 serial = 0;
        QString path;
        bool video = false;
        bool thenAudio = false;
        bool paused = false;  ///< a picture, text or pause came while it opened: open, do not play
        bool picture = false; ///< a video's file again as sound: its picture stays shown
    };

    /// What a job read of a file on a share.
    struct TRead
    {
        bool file = false; ///< it is a file (else a folder or nothing: nothing is shown)
        std::optional<QByteArray> bytes; ///< nullopt when larger than the limit
    };

    void BuildImages();
    /// Gives up the file being asked or read: a new file to view replaces it.
    void CancelReads();
    /// Reads \a path (at most \a limit bytes) by a job; \a done gets it on the window's thread
    /// when it is a file. A failure shows the error box; a read that lasts shows "Отмена".
    void ReadAside(const QString &path, qint64 limit, std::function<void(const TRead &)> done);
    /// The picture (a file of ours) in the picture or the animated view.
    void ShowPicture(const QString &shown, bool animated);
    void ShowMemo(const std::optional<QString> &text);
    void RunFastSee(const TFastSeeAction &action);
    void BuildText();
    void BuildMedia();
    /// The player, its audio output and the video surface, on first use.
    void MakePlayer();
    void DoViewFile(const QString &path);
    /// The viewer takes \a path to show: a temporary copy other than it is done with.
    void TakeFile(const QString &path);
    void DropCopy();
    void DoLoadMemo(const QString &path);
    void StartOpen(const QString &path, bool video, bool thenAudio);
    void CheckOpen(quint64 serial, bool timedOut);
    void OpenFailed(const TPendingOpen &open);
    void OpenSucceeded(const TPendingOpen &open);
    void PlaceVideo(QSize videoSize);
    /// The surface at the video's rectangle, cut at Monitor's edges.
    void ClipVideo();
    /// The viewer's "stop": a pause, so that playing goes on where it stopped.
    void PausePlayer();
    /// A file was given to the player. A share's sound or video fails before any player is
    /// made and leaves only its name, so both are asked.
    bool HasMedia() const { return !m_playerFileName.isEmpty() && MediaPlayer1; }

    std::unique_ptr<TViewerHost> m_hostPtr;
    TViewerHost &m_host;
    const TOptions &m_options;
    TAnchorPanel *m_root = nullptr;
    QString m_playerFileName;
    std::optional<TPendingOpen> m_pending;
    quint64 m_openSerial = 0;
    QTimer m_openTimer;
    bool m_openError = false;
    bool m_rectPending = false;
    QRect m_videoRect;
    QPointer<TFolderJob> m_readJob; ///< the file being read
    QPointer<TFolderJob> m_seeJob;  ///< the quick view's question which paths are files
    QString m_copy;                 ///< the temporary copy ViewCopy was given
    bool m_copyShown = false;       ///< the viewer took it to show
    bool m_copyHook = false;        ///< the viewer's closing drops the copy
};
