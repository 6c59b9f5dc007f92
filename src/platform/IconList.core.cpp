#include "platform/IconList.h"

#include <QMimeDatabase>

namespace {
TShellIconList::TFactory &Factory()
{
    static TShellIconList::TFactory factory = [](const TIconSlot &slot) {
        if (!slot.fixed.isNull())
            return slot.fixed;
        return QIcon::fromTheme(slot.themeName, QIcon::fromTheme(slot.genericName));
    };
    return factory;
}

// The last extension decides, with the usual compressed tar names kept whole.
QString SuffixKey(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    QString key = name.mid(dot + 1).toLower();
    const qsizetype prev = name.lastIndexOf(QLatin1Char('.'), dot - 1);
    if (prev > 0 &&
        name.mid(prev + 1, dot - prev - 1).compare(QLatin1String("tar"), Qt::CaseInsensitive) == 0)
        key = QStringLiteral("tar.") + key;
    return key;
}
} // namespace

TShellIconList &TShellIconList::Shared()
{
    static TShellIconList list;
    return list;
}

void TShellIconList::SetFactory(TFactory factory)
{
    Factory() = std::move(factory);
}

int TShellIconList::Intern(const QString &key, TIconSlot slot)
{
    const auto it = m_byKey.constFind(key);
    if (it != m_byKey.constEnd())
        return it.value();
    m_slots.push_back(std::move(slot));
    m_icons.emplace_back();
    m_made.push_back(false);
    const int index = Count() - 1;
    m_byKey.insert(key, index);
    return index;
}

QString TShellIconList::KeyFor(const QString &name, TIconKind kind, bool link)
{
    const QLatin1Char linkTag(link ? 'L' : '-');
    if (kind == TIconKind::Folder)
        return linkTag + QStringLiteral("folder");
    if (kind == TIconKind::Executable)
        return linkTag + QStringLiteral("exec");
    return linkTag + QStringLiteral("file:") + SuffixKey(name);
}

int TShellIconList::IndexFor(const QString &name, TIconKind kind, bool link)
{
    const QString key = KeyFor(name, kind, link);
    std::lock_guard lock(m_mutex);
    const auto it = m_byKey.constFind(key);
    if (it != m_byKey.constEnd())
        return it.value();
    TIconSlot slot;
    slot.kind = kind;
    slot.link = link;
    if (kind == TIconKind::Folder) {
        slot.themeName = slot.genericName = QStringLiteral("folder");
    } else if (kind == TIconKind::Executable) {
        slot.themeName = slot.genericName = QStringLiteral("application-x-executable");
    } else {
        static const QMimeDatabase db;
        const QString suffix = SuffixKey(name);
        const QMimeType mime =
            suffix.isEmpty()
                ? db.mimeTypeForName(QStringLiteral("application/octet-stream"))
                : db.mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension);
        slot.themeName = mime.iconName();
        slot.genericName = mime.genericIconName();
    }
    return Intern(key, slot);
}

int TShellIconList::AddIcon(const QIcon &icon)
{
    std::lock_guard lock(m_mutex);
    TIconSlot slot;
    slot.fixed = icon;
    m_slots.push_back(slot);
    m_icons.push_back(icon);
    m_made.push_back(true);
    return Count() - 1;
}

const TIconSlot *TShellIconList::Slot(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_slots[index];
}

QIcon TShellIconList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    if (!m_made[index]) {
        m_icons[index] = Factory()(m_slots[index]);
        m_made[index] = true;
    }
    return m_icons[index];
}
