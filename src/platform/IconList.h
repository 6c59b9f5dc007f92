#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

/// An icon that calls \a make only when it is first drawn or measured, so pictures of controls
/// that are not on the screen yet cost nothing at start-up. Icons of one \a key share one
/// picture, made once. \a make must give a picture (not a null icon). GUI thread only.
QIcon LazyIcon(const QString &key, std::function<QIcon()> make);

/// What an icon is chosen by: the entry's kind and, for plain files, its name.
enum class TIconKind { File, Folder, Executable };

/// One picture of the shared icon list, made when it is first drawn.
struct TIconSlot
{
    QString themeName;   ///< freedesktop icon name ("text-plain", "folder")
    QString genericName; ///< its generic fallback ("text-x-generic")
    TIconKind kind = TIconKind::File;
    bool link = false;
    QIcon fixed; ///< a picture added as it is (the "[..]" arrow)
};

/// The one small-icon list shared by both panes. Icons are chosen by name and kind only, never by
/// reading a file, and each distinct icon is looked up once: a listing costs no file reads.
class TShellIconList
{
public:
    static TShellIconList &Shared();

    /// Index of the icon of a file or folder called \a name. Safe to call from several threads
    /// at once (a listing's workers), while no thread draws.
    int IndexFor(const QString &name, TIconKind kind, bool link = false);
    /// What IndexFor tells icons apart by: equal keys give equal indexes.
    static QString KeyFor(const QString &name, TIconKind kind, bool link = false);
    /// Adds a picture of its own and returns its index.
    int AddIcon(const QIcon &icon);
    /// The picture at \a index; an empty icon for an index out of range.
    QIcon Icon(int index) const;
    const TIconSlot *Slot(int index) const;
    int Count() const { return static_cast<int>(m_slots.size()); }

    /// Makes the picture of a slot; the window library installs one with its own fallbacks.
    using TFactory = std::function<QIcon(const TIconSlot &)>;
    static void SetFactory(TFactory factory);

private:
    int Intern(const QString &key, TIconSlot slot);

    std::vector<TIconSlot> m_slots;
    mutable std::vector<QIcon> m_icons;
    mutable std::vector<bool> m_made;
    QHash<QString, int> m_byKey;
    std::mutex m_mutex; ///< guards the slots and keys while a listing's workers intern icons
};
