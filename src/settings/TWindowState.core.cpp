#include "settings/TWindowState.h"
#include "platform/NativeName.h"
#include "platform/ProgramDir.h"
#include "platform/TextFile.h"
#include "settings/TIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace {
constexpr int kMinSplit = 100, kMaxSplit = 900;
constexpr int kColumns = 5;
// Far beyond any desktop, and far from where sums of coordinates and sizes overflow.
constexpr qint64 kMaxCoordinate = 1 << 20;
constexpr qint64 kMaxSize = 100000;
const QString kSection = QStringLiteral("Window/");

/// The numbers of "@Name(a b ...)" as QSettings writes a rectangle or a point; empty when the
/// text is not that or a number does not fit 64 bits. Read from the text, since a QRect made of
/// numbers out of range would already hold overflowed sums.
QList<qint64> Numbers(const QString &text, const QString &name, int count)
{
    static const QRegularExpression form(QStringLiteral("^@(\\w+)\\(([-0-9 ]*)\\)$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch() || match.captured(1) != name)
        return {};
    const QStringList parts = match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return {};
    QList<qint64> numbers;
    for (const QString &part : parts) {
        bool ok = false;
        numbers.append(part.toLongLong(&ok));
        if (!ok)
            return {};
    }
    return numbers;
}

bool IsCoordinate(qint64 value)
{
    return value >= -kMaxCoordinate && value <= kMaxCoordinate;
}

QRect ReadGeometry(const QString &text)
{
    const QList<qint64> n = Numbers(text, QStringLiteral("Rect"), 4);
    if (n.isEmpty() || !IsCoordinate(n[0]) || !IsCoordinate(n[1]) || n[2] <= 0 ||
        n[2] >= kMaxSize || n[3] <= 0 || n[3] >= kMaxSize)
        return QRect();
    return QRect(int(n[0]), int(n[1]), int(n[2]), int(n[3]));
}

std::optional<QPoint> ReadPoint(const QString &text)
{
    const QList<qint64> n = Numbers(text, QStringLiteral("Point"), 2);
    if (n.isEmpty() || !IsCoordinate(n[0]) || !IsCoordinate(n[1]))
        return std::nullopt;
    return QPoint(int(n[0]), int(n[1]));
}
} // namespace

QString WindowStateFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory specification ignores a relative value.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tavrix/window.ini");
}

TWindowState LoadWindowState(const QString &file)
{
    TWindowState state;
    if (!QFileInfo(file).isFile())
        return state;
    // The text as the user or a crash left it, each value checked before it is used.
    const TIniFile ini(file);
    const QString section = QStringLiteral("Window");
    const auto value = [&](const QString &key) { return ini.ReadString(section, key, {}); };
    state.geometry = ReadGeometry(value(QStringLiteral("Geometry")));
    if (state.geometry.isValid())
        state.frame = ReadPoint(value(QStringLiteral("Frame")));
    const QString maximized = value(QStringLiteral("Maximized"));
    state.maximized = maximized == QLatin1String("true") || maximized == QLatin1String("1");
    bool ok = false;
    const int split = value(QStringLiteral("Split")).toInt(&ok);
    if (ok)
        state.splitPermille = std::clamp(split, kMinSplit, kMaxSplit);
    for (int side = 0; side < 2; ++side) {
        const QStringList widths = value(QStringLiteral("Columns%1").arg(side))
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts);
        QList<int> columns;
        for (const QString &w : widths) {
            const int width = w.trimmed().toInt(&ok);
            if (!ok || width < 0 || width > 5000)
                break;
            columns.append(width);
        }
        if (columns.size() == kColumns)
            state.columns[side] = columns;
        const int sort = value(QStringLiteral("Sort%1").arg(side)).toInt(&ok);
        if (ok && sort >= 0 && sort < kColumns)
            state.sortColumns[side] = sort;
        // Kept as the name's bytes, percent-encoded: any byte of a local name survives the
        // file, and what is not an absolute path is not taken for one.
        const QByteArray folder =
            QByteArray::fromPercentEncoding(value(QStringLiteral("Folder%1").arg(side)).toLatin1());
        if (folder.startsWith('/') && !folder.contains('\0'))
            state.folders[side] = NameFromNative(folder);
    }
    return state;
}

bool SaveWindowState(const QString &file, const TWindowState &state)
{
    if (!MakeOwnFolder(QFileInfo(file).absolutePath()))
        return false;
    // The writer below follows a link: one another user planted is not written through.
    QByteArray target;
    if (!FollowOwnLinks(QFile::encodeName(file), target))
        return false;
    QSettings ini(file, QSettings::IniFormat);
    if (state.geometry.isValid())
        ini.setValue(kSection + QStringLiteral("Geometry"), state.geometry);
    if (state.frame)
        ini.setValue(kSection + QStringLiteral("Frame"), *state.frame);
    else
        ini.remove(kSection + QStringLiteral("Frame"));
    ini.setValue(kSection + QStringLiteral("Maximized"), state.maximized);
    ini.setValue(kSection + QStringLiteral("Split"), state.splitPermille);
    for (int side = 0; side < 2; ++side) {
        QStringList widths;
        for (const int w : state.columns[side])
            widths.append(QString::number(w));
        ini.setValue(kSection + QStringLiteral("Columns%1").arg(side), widths);
        ini.setValue(kSection + QStringLiteral("Sort%1").arg(side), state.sortColumns[side]);
        const QString folderKey = kSection + QStringLiteral("Folder%1").arg(side);
        if (state.folders[side].isEmpty())
            ini.remove(folderKey);
        else
            ini.setValue(folderKey, QString::fromLatin1(
                                        NativeName(state.folders[side]).toPercentEncoding("/")));
    }
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool PlaceIsOnScreen(const QRect &geometry, const QList<QRect> &screens)
{
    // A rectangle from elsewhere may lie where the sums below overflow.
    if (!geometry.isValid() || !IsCoordinate(geometry.left()) || !IsCoordinate(geometry.top()) ||
        !IsCoordinate(geometry.right()) || !IsCoordinate(geometry.bottom()))
        return false;
    // The strip above the client area holds the title bar; a good part of it must be reachable.
    const QRect title(geometry.left(), geometry.top() - 24, geometry.width(), 24 + 8);
    for (const QRect &screen : screens) {
        const QRect common = screen.intersected(title);
        if (common.width() >= std::min(100, geometry.width()) && common.height() >= 8)
            return true;
    }
    return false;
}
