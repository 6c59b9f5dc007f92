#pragma once

#include "components/HalfPages.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The viewer's four extension lists, each a run of dot-led extensions with no separator.
struct TViewExts
{
    QString ImageExts = QStringLiteral(".jpg.bmp.gif.wmf.emf.ico.png");
    QString TextExts = QStringLiteral(".txt.rtf.log.lst.plt.inf.ini");
    QString VideoExts = QStringLiteral(".avi.mpg.wmv.asf.vob.mpeg");
    QString AudioExts = QStringLiteral(".wav.wma.mp3.mid.cda");
};

/// Which steps of the dispatch a file goes through; each list is tested on its own.
struct TViewSteps
{
    bool image = false;
    bool gif = false; ///< the picture goes to the animated view
    bool text = false;
    bool video = false;
    bool audio = false;
};

/// The part of the file name from its last dot on, lower-cased; empty without a dot.
QString ViewExt(const QString &path);
/// A plain case-sensitive substring test; an empty extension never matches.
bool ExtInList(const QString &ext, const QString &list);
TViewSteps ViewSteps(const QString &path, const TViewExts &exts);

/// True for an existing regular file: only those are viewed (a pipe or device would block).
/// A path of a system that may wait (a share) counts as viewable here, unasked: the viewer's
/// read asks the system off the window's thread and shows nothing for what is not a file.
bool ViewableFile(const QString &path);

/// The largest text the text page takes, in bytes.
inline constexpr qint64 kMemoLimit = 250 * 1024;

/// Reads a local file for the text page: at most \a limit bytes, read once, as MemoText makes
/// them. nullopt when the file is larger than \a limit. Throws ETavrixError when it cannot be
/// opened.
std::optional<QString> ReadMemoText(const QString &path, qint64 limit = kMemoLimit);

/// A file's bytes as the text page shows them: UTF-16 after its byte order mark, else zero bytes
/// dropped, valid UTF-8 as UTF-8 and anything else as Windows-1251.
QString MemoText(QByteArray bytes);

/// Rounds to the nearest integer, halves to the even neighbour.
qint64 RoundHalfEven(double value);

/// Where a video's picture goes inside the monitor: the monitor's full width, the video's
/// proportions, centred vertically (a negative top when it is taller than the monitor).
/// nullopt when the video has no picture.
std::optional<QRect> VideoRect(QSize video, QSize monitor);

/// What the quick view command sees of the window.
struct TFastSeeInput
{
    bool rightFocused = false;           ///< the right pane list has the keyboard focus
    std::optional<QString> rightCaption; ///< the right list's selected entry
    QString rightFolder;                 ///< the right path box text
    bool viewerShowing = false;
    TLeftPage leftPage = TLeftPage::Files; ///< the page the left half shows
    std::optional<QString> leftCaption;    ///< the left list's selected entry
    QString leftFolder;                    ///< the left path box text
    std::optional<QString> searchCaption;  ///< the search results' selected entry
    QString searchFolder;                  ///< its "Путь" column
};

/// What the quick view command does: the right page to show (none leaves it) and the files to
/// view, in order.
struct TFastSeeAction
{
    std::optional<TRightPage> rightPage;
    QStringList paths;
};

/// The quick view command's three cases. \a exists tells whether a path names a file to view.
TFastSeeAction FastSeeAction(const TFastSeeInput &in,
                             const std::function<bool(const QString &)> &exists = ViewableFile);
