#pragma once

#include "search/SearchLogic.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

/// What the search page needs from the rest of the main window. The window implements it and
/// hands it to the page; the page never reaches for the window's controls itself.
class TSearchHost
{
public:
    virtual ~TSearchHost() = default;

    /// Shows the left file pane in place of the search page.
    virtual void ShowLeftPane() = 0;
    /// The folder the right pane lists; a path typed into its box without Enter is not it.
    virtual QString RightFolder() const = 0;
    /// Lists \a folder in the right pane with an empty mask ("*.*", not the pane's own).
    virtual void ListRightPane(const QString &folder) = 0;
    /// The copy engine: one full path copied into the existing folder \a Dest; true on success.
    virtual bool CopyFileDir(const QString &Source, const QString &Dest) = 0;

    /// Whether the right half shows the quick viewer.
    virtual bool ViewerShown() const = 0;
    /// The viewer shows \a path (an existing file).
    virtual void ViewFile(const QString &path) = 0;
    /// The quick view command (F3); it reads the selected result itself.
    virtual void FastSeeBtnClick() = 0;
    /// Shows \a path (the selected result) as text (F6).
    virtual void ViewFileAsText(const QString &path) = 0;
    /// The window's copy command (F5); it calls back TSearchPage::SearchCopy for a result.
    virtual void CopyBtnClick() = 0;
    /// The window's delete command (Delete); it calls back TSearchPage::SearchDelete.
    virtual void DelBtnClick() = 0;

    /// The programs of the open-with list, in list order.
    virtual QStringList OpenWithList() const = 0;
    /// A program's 16x16 icon for its menu item.
    virtual QPixmap ShellIconBitmap(const QString &path) = 0;

    /// True when the network scan's result tree has no node at all.
    virtual bool ScanTreeEmpty() const = 0;
    /// Every share node of the scan's tree in index order, with its host node's text.
    virtual QList<TScannedShare> ScannedShares() const = 0;
};
