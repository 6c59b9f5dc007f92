/*
 * Shows the file system as a tree under one computer item, reading a folder only when it is first
 * needed. Build adds the starting places, and from then on expanding an item leads to Fill, which
 * reads that folder once and marks it as filled. SelectPath walks down from the best starting
 * place and fills each level itself, so it can reach folders nobody has opened. Item paths are
 * matched as strings, so they have to stay in the cleaned form.
 */
#include "components/TFolderTree.h"
#include "platform/NativeName.h"

#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMimeDatabase>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {
// PathRole holds the real path, which can differ from the text shown. FilledRole means that no
// reading is due, so it is true from the start for files and the computer item. The latter has
// neither of the other two roles, so IsFolderItem is false for it and Refill leaves it alone.
enum Role { PathRole = Qt::UserRole, FolderRole, FilledRole };

// Gives one spelling per path, as the comparisons need: "/a/b/../c/" becomes "/a/c".
QString CleanFolder(const QString &path)
{
    QString p = QDir::cleanPath(path);
    return p.isEmpty() ? QStringLiteral("/") : p;
}

// "/a/b" lies in "/a" and in "/", not in "/ab".
bool Contains(const QString &folder, const QString &path)
{
    // The root already ends in a slash; adding another would look for "//" and miss every ordinary
    // path.
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}
} // namespace

TFolderTree::TFolderTree(QWidget *parent, bool withFiles)
    : QTreeWidget(parent)
    , m_withFiles(withFiles)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { Fill(item); });
    Build();
}

QString TFolderTree::ItemPath(const QTreeWidgetItem *item) const
{
    if (!item)
        return QString();
    const QString path = item->data(0, PathRole).toString();
    return path.isEmpty() ? item->text(0) : path;
}

bool TFolderTree::IsFolderItem(const QTreeWidgetItem *item) const
{
    return item && item->data(0, FolderRole).toBool();
}

void TFolderTree::Build()
{
    clear();
    QFileIconProvider provider;
    auto *root = new QTreeWidgetItem(this, QStringList{QStringLiteral("Компьютер")});
    root->setIcon(0, provider.icon(QFileIconProvider::Computer));
    // Has to come before the setExpanded below, whose signal would otherwise make Fill treat this
    // item as an unread folder.
    root->setData(0, FilledRole, true);

    QStringList seen;
    auto place = [&](const QString &path, const QIcon &icon) {
        const QString clean = CleanFolder(path);
        // The first place with a path wins, so a drive mounted at "/" or at the home folder is not
        // listed twice. Places that are not folders are left out.
        if (seen.contains(clean) || !NativeIsDir(clean))
            return;
        seen.append(clean);
        AddEntry(root, clean, clean, true, icon);
    };
    place(QStringLiteral("/"), provider.icon(QFileIconProvider::Drive));
    place(QDir::homePath(), provider.icon(QFileIconProvider::Folder));
    for (const TDrive &drive : Drives())
        place(drive.mountPoint, provider.icon(drive.kind == dkNetwork ? QFileIconProvider::Network
                                                                      : QFileIconProvider::Drive));
    root->setExpanded(true);
    setCurrentItem(root);
}

QTreeWidgetItem *TFolderTree::AddEntry(QTreeWidgetItem *parent,
                                       const QString &text,
                                       const QString &path,
                                       bool folder,
                                       const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(parent, QStringList{text});
    item->setData(0, PathRole, path);
    item->setData(0, FolderRole, folder);
    item->setData(0, FilledRole, !folder);
    item->setIcon(0, icon);
    item->setToolTip(0, DisplayName(path));
    // Whether a folder has entries is found out when it is opened.
    item->setChildIndicatorPolicy(folder ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicator);
    return item;
}

QIcon TFolderTree::FileIcon(const QString &name)
{
    static const QMimeDatabase mimes;
    // By name only: opening every file of a large folder to guess its type would be slow.
    const QMimeType type = mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Cached by type, not by file name, so a folder with a thousand files of one type looks its
    // icon up in the theme once.
    auto it = m_fileIcons.constFind(type.name());
    if (it != m_fileIcons.constEnd())
        return *it;
    static const QIcon fallback = QFileIconProvider().icon(QFileIconProvider::File);
    const QIcon icon =
        QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    m_fileIcons.insert(type.name(), icon);
    return icon;
}

void TFolderTree::Fill(QTreeWidgetItem *item)
{
    if (!item || item->data(0, FilledRole).toBool())
        return;
    // Marked before reading, so a folder that cannot be opened counts as filled and empty, and is
    // not tried again until Refill.
    item->setData(0, FilledRole, true);
    const QString path = item->data(0, PathRole).toString();
    // Read by the folder's bytes, each name kept whole: a name that is not UTF-8 would else
    // lead to its look-alike. Hidden and special entries are listed too.
    struct TFound
    {
        QString name;
        bool folder;
    };
    std::vector<TFound> found;
    if (DIR *dir = ::opendir(NativeName(path).constData())) {
        while (const dirent *e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st
            {
            };
            // Links are followed; a dangling one is a file.
            const bool folder =
                ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            // Without files, dangling links and entries whose type cannot be read are left out as
            // well, since they do not count as folders.
            if (folder || m_withFiles)
                found.push_back({NameFromNative(name), folder});
        }
        ::closedir(dir);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(found.begin(), found.end(), [&collator](const TFound &a, const TFound &b) {
        // Folders come before files, each group in the locale's order regardless of case.
        if (a.folder != b.folder)
            return a.folder;
        return collator.compare(a.name, b.name) < 0;
    });
    static const QIcon folderIcon = QFileIconProvider().icon(QFileIconProvider::Folder);
    // The root brings its own slash. Doubling it would give "//etc", which SelectPath, looking for
    // "/etc", would not find.
    const QString base = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const TFound &f : found) {
        const QString shown = DisplayName(f.name);
        AddEntry(item, shown, base + f.name, f.folder, f.folder ? folderIcon : FileIcon(shown));
    }
    // Takes the expander away from a folder that turned out to have nothing to list.
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TFolderTree::Refill(QTreeWidgetItem *item)
{
    if (!IsFolderItem(item))
        return;
    // takeChildren hands over ownership, so the items are deleted here; pointers to anything below
    // this item are invalid afterwards.
    qDeleteAll(item->takeChildren());
    item->setData(0, FilledRole, false);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Called directly because an item that is already open sends no itemExpanded.
    Fill(item);
}

bool TFolderTree::SelectPath(const QString &path)
{
    // On any failure the current item stays as it was, though folders passed on the way may have
    // been filled.
    if (path.isEmpty() || !NativeExists(path))
        return false;
    const QString target = CleanFolder(
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
    QTreeWidgetItem *root = RootItem();
    if (!root)
        return false;
    // The deepest place of the computer item that holds the path is where the walk starts.
    QTreeWidgetItem *item = nullptr;
    qsizetype best = -1;
    for (int i = 0; i < root->childCount(); ++i) {
        const QString place = root->child(i)->data(0, PathRole).toString();
        if (Contains(place, target) && place.size() > best) {
            best = place.size();
            item = root->child(i);
        }
    }
    if (!item)
        return false;
    const QString start = item->data(0, PathRole).toString();
    // For "/home/u/docs/x" and the place "/home/u" the rest is "/docs/x", giving "docs" and "x";
    // the empty part before the slash is skipped. If the target is the place itself, there are no
    // parts and the place is selected.
    const QStringList parts = target.mid(start.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        Fill(item);
        const QString wanted =
            CleanFolder(item->data(0, PathRole).toString() + QLatin1Char('/') + part);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (item->child(i)->data(0, PathRole).toString() == wanted)
                next = item->child(i);
        // Happens for a file in a tree without files, or for an entry created after its folder was
        // filled.
        if (!next)
            return false;
        item = next;
    }
    // Opens the ancestors only; the selected folder itself is not expanded.
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}
