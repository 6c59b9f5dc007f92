#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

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
