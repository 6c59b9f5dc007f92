#include "settings/TWindowState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {
constexpr int kMinSplit = 100, kMaxSplit = 900;
constexpr int kColumns = 5;
const QString kSection = QStringLiteral("Window/");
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
    QSettings ini(file, QSettings::IniFormat);
    const QRect geometry = ini.value(kSection + QStringLiteral("Geometry")).toRect();
    if (geometry.isValid() && geometry.width() < 100000 && geometry.height() < 100000)
        state.geometry = geometry;
    bool ok = false;
    const int split = ini.value(kSection + QStringLiteral("Split")).toInt(&ok);
    if (ok)
        state.splitPermille = std::clamp(split, kMinSplit, kMaxSplit);
    for (int side = 0; side < 2; ++side) {
        const QStringList widths =
            ini.value(kSection + QStringLiteral("Columns%1").arg(side)).toStringList();
        QList<int> columns;
        for (const QString &w : widths) {
            const int width = w.toInt(&ok);
            if (!ok || width < 0 || width > 5000)
                break;
            columns.append(width);
        }
        if (columns.size() == kColumns)
            state.columns[side] = columns;
    }
    return state;
}

bool SaveWindowState(const QString &file, const TWindowState &state)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSettings ini(file, QSettings::IniFormat);
    if (state.geometry.isValid())
        ini.setValue(kSection + QStringLiteral("Geometry"), state.geometry);
    ini.setValue(kSection + QStringLiteral("Split"), state.splitPermille);
    for (int side = 0; side < 2; ++side) {
        QStringList widths;
        for (const int w : state.columns[side])
            widths.append(QString::number(w));
        ini.setValue(kSection + QStringLiteral("Columns%1").arg(side), widths);
    }
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool PlaceIsOnScreen(const QRect &geometry, const QList<QRect> &screens)
{
    if (!geometry.isValid())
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
