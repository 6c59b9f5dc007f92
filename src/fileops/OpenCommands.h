#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMenu;

/// One "Открыть с помощью" submenu and how to find the entry its items act on (the selected
/// entry's full path, empty when nothing is selected).
struct TOpenWithMenu
{
    QMenu *menu = nullptr;
    std::function<QString()> entryPath;
};

/// The three submenus (in the order N5, MenuItem3, N24), the program list they show, its file and
/// the programs' 16x16 pictures.
struct TOpenWithMenus
{
    QStringList *list = nullptr;
    QString listFile;
    QList<TOpenWithMenu> menus;
    std::function<QPixmap(const QString &)> picture;
};

/// The search results' "Открыть с помощью" submenu and its fixed items.
struct TSearchOpenWith
{
    QMenu *N24 = nullptr;
    QAction *N25 = nullptr; ///< "Выбрать программу"
    QAction *N26 = nullptr; ///< separator
};

/// Adds the submenu N24 with N25 "Выбрать программу" and the separator N26 to \a searchMenu.
TSearchOpenWith BuildSearchOpenWithMenu(QMenu *searchMenu);

/// Start-up: loads the list file into the list and gives each kept program its three items.
void LoadOpenWithMenus(const TOpenWithMenus &menus);

/// Appends the item of the program at \a index of the list to each of the three submenus:
/// caption = file name, tag = index, the program's picture, OpenWithItemClick on click.
void AddOpenWithItem(const TOpenWithMenus &menus, const QString &program, int index);

/// A program item's click: starts its program with \a entryPath as its one argument; nothing
/// happens without an entry.
void OpenWithItemClick(QAction *item, const QString &entryPath);

/// "Выбрать программу" of submenu \a menuIndex (0 left pane, 1 right pane, 2 search results):
/// asks for a program, adds it to the list when it is new (case ignored), then runs its item of
/// that submenu for the submenu's entry.
void ChooseOpenWithProgram(const TOpenWithMenus &menus, int menuIndex);

/// Pops \a menu up where the pointer is.
void PopupAtPointer(QMenu *menu);

class QWidget;
class TPane;
class TPaneSelection;
class TPropertiesFrm;

/// The three "Открыть с помощью" submenus of the main window over OpenWithList: N5 and
/// MenuItem3 act on the panes' first selected entry, N24 (added to \a searchMenu with N25 and N26)
/// on \a searchEntry. N25 runs the chooser for the search result as the panes' items do. Pictures
/// are the programs' shell icons; the list file is OpenWith.lst in the program folder.
std::unique_ptr<TOpenWithMenus> MakeOpenWithMenus(QStringList &list,
                                                  const TPane &left,
                                                  const TPane &right,
                                                  QMenu *N5,
                                                  QMenu *MenuItem3,
                                                  QMenu *searchMenu,
                                                  std::function<QString()> searchEntry,
                                                  TSearchOpenWith &searchItems);

/// The full path of the pane's first selected entry; empty without a selection and for the
/// parent entry, which names no file.
QString SelectedEntryPath(const TPane &pane);

/// "Октрыть": the first selected entry opens as the desktop would open it.
void OpenSelectedEntry(const TPane &pane);
/// "Открыть директорию": the folder the pane lists, through the desktop.
void OpenListedFolder(const TPane &pane);
/// The left pane's menu opens: "Открыть справа" shows for a folder or the parent entry.
void UpdateOpenRight(const TPane &left, QAction *OpenRmenu);
/// "Открыть справа": a selected folder of \a left is listed in \a right with its own mask.
void OpenRight(const TPane &left, TPane &right);
/// "Свойства": a properties window of the first selected entry, or null (nothing selected,
/// the parent entry, the entry vanished).
TPropertiesFrm *ShowSelectedProperties(const TPane &pane, QWidget *owner);
/// "В архив RAR": the selected entries, in list order, into an archive in the pane's folder.
void ArchiveSelection(const TPaneSelection &selection);
