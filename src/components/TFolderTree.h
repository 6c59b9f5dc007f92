#pragma once

#include "platform/Mounts.h"

#include <QHash>
#include <QIcon>
#include <QTreeWidget>

#include <functional>
#include <vector>

/// A tree of folders, and files when asked, filled as the user opens it, under one virtual item
/// "Компьютер" that holds "/", the home folder and the mounted drives. Hidden entries are shown.
class TFolderTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TFolderTree(QWidget *parent = nullptr, bool withFiles = false);

    /// Shows files as well as folders; the tree is built again.
    bool WithFiles() const { return m_withFiles; }

    QTreeWidgetItem *RootItem() const { return topLevelItem(0); }
    /// An item's file-system path, or a virtual item's display name; empty for none.
    QString ItemPath(const QTreeWidgetItem *item) const;
    /// True for an item that stands for a folder on disk.
    bool IsFolderItem(const QTreeWidgetItem *item) const;
    QString SelectedPath() const { return ItemPath(currentItem()); }
    /// Opens the folders above an existing path and selects it; false leaves the tree as it was.
    bool SelectPath(const QString &path);
    /// Lists a folder item's entries again.
    void Refill(QTreeWidgetItem *item);

private:
    void Build();
    void Fill(QTreeWidgetItem *item);
    QTreeWidgetItem *AddEntry(QTreeWidgetItem *parent,
                              const QString &text,
                              const QString &path,
                              bool folder,
                              const QIcon &icon);
    QIcon FileIcon(const QString &name);

    bool m_withFiles = false;
    QHash<QString, QIcon> m_fileIcons;
};
