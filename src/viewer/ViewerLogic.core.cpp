/*
 * Holds the quick viewer's decisions apart from its widgets: results go back as plain values.
 * FastSeeAction turns the window's state into a page to show and the paths to view, asking its
 * callback about each path it builds. ViewSteps then sorts a path by extension, ReadMemoText and
 * MemoText turn a text file into a string, and VideoRect places a picture. No state is kept
 * between calls.
 */
#include "viewer/ViewerLogic.h"

#include "folders/Folders.h"
#include "platform/Errors.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>

QString ViewExt(const QString &path)
{
    // Cutting the folders off first keeps a dot in a folder's name from counting: "/a.b/readme"
    // gives an empty extension, "/a/.profile" gives ".profile".
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool ExtInList(const QString &ext, const QString &list)
{
    // ViewExt lower-cases the extension, so an entry with capitals in the list never matches.
    return !ext.isEmpty() && list.contains(ext, Qt::CaseSensitive);
}

TViewSteps ViewSteps(const QString &path, const TViewExts &exts)
{
    const QString ext = ViewExt(path);
    TViewSteps steps;
    steps.image = ExtInList(ext, exts.ImageExts);
    steps.gif = steps.image && ext == QLatin1String(".gif");
    steps.text = ExtInList(ext, exts.TextExts);
    steps.video = ExtInList(ext, exts.VideoExts);
    steps.audio = ExtInList(ext, exts.AudioExts);
    return steps;
}

bool ViewableFile(const QString &path)
{
    if (PathMayWait(path))
        return true;
    return !path.isEmpty() && NativeIsFile(path);
}

QString MemoText(QByteArray bytes)
{
    // Most characters of UTF-16 hold a zero byte: it is decoded first, then its zeros go.
    if (HasUtf16Bom(bytes))
        return DecodeText(bytes).remove(QChar(0));
    bytes.removeIf([](char c) { return c == '\0'; });
    return DecodeText(bytes);
}

std::optional<QString> ReadMemoText(const QString &path, qint64 limit)
{
    // By the name's bytes: one that is not UTF-8 would else open its look-alike.
    QFile file;
    if (!NativeOpenRead(file, path))
        throw ETavrixError(QStringLiteral("Не удалось открыть файл %1: %2")
                               .arg(DisplayName(path), SystemErrorText(errno)));
    if (file.size() > limit)
        return std::nullopt;
    // One read bounded by the limit: a file that grows after the size check is cut there.
    return MemoText(file.read(limit));
}

qint64 RoundHalfEven(double value)
{
    // floor keeps diff within 0 to 1 for negative values too: 2.5 gives 2, 3.5 gives 4, and -2.5
    // goes from -3 up to -2.
    const double floor = std::floor(value);
    const double diff = value - floor;
    qint64 result = static_cast<qint64>(floor);
    if (diff > 0.5 || (diff == 0.5 && (result % 2) != 0))
        ++result;
    return result;
}

std::optional<QRect> VideoRect(QSize video, QSize monitor)
{
    if (video.width() <= 0 || video.height() <= 0)
        return std::nullopt;
    // The height as a percentage of the width: 640x480 gives 75, so a 320x200 monitor gets h = 240
    // and top = -20.
    const double r = (100.0 / video.width()) * video.height();
    const int h = static_cast<int>(RoundHalfEven((monitor.width() / 100.0) * r));
    const int top = (monitor.height() - h) / 2;
    return QRect(0, top, monitor.width(), h);
}

TFastSeeAction FastSeeAction(const TFastSeeInput &in,
                             const std::function<bool(const QString &)> &exists)
{
    TFastSeeAction action;
    if (in.rightFocused && in.rightCaption) {
        const QString path = WithSlash(in.rightFolder) + *in.rightCaption;
        if (exists(path)) {
            action.rightPage = TRightPage::Viewer;
            action.paths << path;
        }
        // With the right list focused the command ends here even when the path is refused, leaving
        // the page as it is.
        return action;
    }
    if (in.viewerShowing) {
        action.rightPage = TRightPage::Files;
        return action;
    }
    // The viewer opens even when no path passes below.
    action.rightPage = TRightPage::Viewer;
    if (in.leftPage == TLeftPage::Files && in.leftCaption) {
        const QString path = WithSlash(in.leftFolder) + *in.leftCaption;
        if (exists(path))
            action.paths << path;
    }
    if (in.leftPage == TLeftPage::Search && in.searchCaption) {
        // Joined without WithSlash, so searchFolder has to bring its own trailing slash.
        const QString path = in.searchFolder + *in.searchCaption;
        if (exists(path))
            action.paths << path;
    }
    return action;
}
