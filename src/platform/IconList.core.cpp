/*
 * Keeps small icons as numbered slots whose pictures are made on first use. A name goes through
 * KeyFor to a key, IndexFor finds or adds the slot of that key, and Icon later asks the installed
 * factory for the picture and keeps it. Slots are only appended, so an index stays valid. Apart
 * from the list, LazyIcon puts off making a picture behind an icon engine whose clones share it.
 * Adding slots takes the mutex, drawing does not, so the two must not overlap.
 */
#include "platform/IconList.h"

#include <QIconEngine>
#include <QMimeDatabase>

#include <memory>

namespace {

// The picture of a LazyIcon, shared by every copy of it.
struct TLazyPicture
{
    std::function<QIcon()> make;
    QIcon icon;
    bool made = false;

    QIcon &Get()
    {
        // The flag, not a null check, marks the work as done, so even a null result is made once.
        // Dropping the function afterwards frees whatever it had captured.
        if (!made) {
            icon = make();
            made = true;
            make = nullptr;
        }
        return icon;
    }
};

class TLazyIconEngine : public QIconEngine
{
public:
    explicit TLazyIconEngine(std::shared_ptr<TLazyPicture> picture)
        : m_picture(std::move(picture))
    {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_picture->Get().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_picture->Get().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_picture->Get().pixmap(size, mode, state);
    }
    QPixmap
    scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return m_picture->Get().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_picture->Get().availableSizes(mode, state);
    }
    QString iconName() override { return m_picture->Get().name(); }
    // Asked when a control is laid out; answering it must not make the picture.
    bool isNull() override { return m_picture->made && m_picture->icon.isNull(); }
    QString key() const override { return QStringLiteral("TLazyIconEngine"); }
    QIconEngine *clone() const override { return new TLazyIconEngine(m_picture); }

private:
    std::shared_ptr<TLazyPicture> m_picture;
};

// The default tries the fixed picture, then the theme name, then the generic name, and ignores
// kind and link. SetFactory replaces it through the returned reference.
TShellIconList::TFactory &Factory()
{
    static TShellIconList::TFactory factory = [](const TIconSlot &slot) {
        if (!slot.fixed.isNull())
            return slot.fixed;
        const QIcon icon = QIcon::fromTheme(slot.themeName);
        return icon.isNull() ? QIcon::fromTheme(slot.genericName) : icon;
    };
    return factory;
}

// The last extension decides, with the usual compressed tar names kept whole.
QString SuffixKey(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading one as in ".bashrc", gives an empty key. It also keeps dot - 1
    // below from being -1, which would search from the end.
    if (dot <= 0)
        return {};
    QString key = name.mid(dot + 1).toLower();
    const qsizetype prev = name.lastIndexOf(QLatin1Char('.'), dot - 1);
    // For "a.tar.gz" dot is 5 and prev is 1, so the part between is "tar" and the key "tar.gz";
    // ".tar.gz" has prev 0 and gives "gz".
    if (prev > 0 &&
        name.mid(prev + 1, dot - prev - 1).compare(QLatin1String("tar"), Qt::CaseInsensitive) == 0)
        key = QStringLiteral("tar.") + key;
    return key;
}
} // namespace

// The first function given for a key wins: a later call with that key gets the stored icon and its
// own function is dropped.
QIcon LazyIcon(const QString &key, std::function<QIcon()> make)
{
    static QHash<QString, QIcon> made;
    const auto it = made.constFind(key);
    if (it != made.constEnd())
        return it.value();
    auto picture = std::make_shared<TLazyPicture>();
    picture->make = std::move(make);
    const QIcon icon(new TLazyIconEngine(std::move(picture)));
    made.insert(key, icon);
    return icon;
}

TShellIconList &TShellIconList::Shared()
{
    static TShellIconList list;
    return list;
}

void TShellIconList::SetFactory(TFactory factory)
{
    Factory() = std::move(factory);
}

// The caller holds m_mutex. The three vectors grow together, so one index fits them all.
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
        // A made-up name such as "x.tar.gz" is matched by extension alone, so no file is opened.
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

// The pointer goes stale when a later slot makes the vector grow.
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
    // A slot is made once, even if the picture is null; a factory installed afterwards affects
    // only slots not drawn yet.
    if (!m_made[index]) {
        m_icons[index] = Factory()(m_slots[index]);
        m_made[index] = true;
    }
    return m_icons[index];
}
