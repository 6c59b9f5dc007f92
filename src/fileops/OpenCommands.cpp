#include "fileops/OpenCommands.h"
#include "fileops/Archiver.h"
#include "fileops/OpenWith.h"
#include "fileops/TPropertiesFrm.h"
#include "folders/Folders.h"
#include "panes/ShellIcons.h"
#include "panes/TPane.h"
#include "panes/TPaneEntry.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneSelection.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include <exception>

TSearchOpenWith BuildSearchOpenWithMenu(QMenu *searchMenu)
{
    TSearchOpenWith result;
    result.N24 = searchMenu->addMenu(QStringLiteral("Открыть с помощью"));
    result.N24->setObjectName(QStringLiteral("N24"));
    result.N24->menuAction()->setObjectName(QStringLiteral("N24"));
    result.N25 = result.N24->addAction(QStringLiteral("Выбрать программу"));
    result.N25->setObjectName(QStringLiteral("N25"));
    result.N26 = result.N24->addSeparator();
    result.N26->setObjectName(QStringLiteral("N26"));
    return result;
}

void LoadOpenWithMenus(const TOpenWithMenus &menus)
{
    *menus.list = LoadOpenWithList(menus.listFile);
    for (int i = 0; i < menus.list->size(); ++i)
        AddOpenWithItem(menus, menus.list->at(i), i);
}

void AddOpenWithItem(const TOpenWithMenus &menus, const QString &program, int index)
{
    const QPixmap picture = menus.picture ? menus.picture(program) : QPixmap();
    for (const TOpenWithMenu &submenu : menus.menus) {
        if (!submenu.menu)
            continue;
        // Names of programs may hold "&", which a menu would take for an accelerator.
        QAction *item = submenu.menu->addAction(
            QFileInfo(program).fileName().replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setProperty("Tag", index);
        item->setData(program);
        if (!picture.isNull())
            item->setIcon(QIcon(picture));
        const std::function<QString()> entryPath = submenu.entryPath;
        GuardedConnect(item, &QAction::triggered, item, [item, entryPath] {
            OpenWithItemClick(item, entryPath ? entryPath() : QString());
        });
    }
}

void OpenWithItemClick(QAction *item, const QString &entryPath)
{
    if (!item || entryPath.isEmpty())
        return;
    // A program takes its argument as text, which would name the look-alike of such a name.
    if (RefusedByDesktop(entryPath, NativeIsDir(entryPath)))
        return;
    // A program that cannot be started is not reported, as the desktop's own "open with".
    Shell().OpenWith(item->data().toString(), entryPath);
}

void ChooseOpenWithProgram(const TOpenWithMenus &menus, int menuIndex)
{
    if (menuIndex < 0 || menuIndex >= menus.menus.size())
        return;
    QString program;
    if (!Dialogs().ChooseProgram(program) || program.isEmpty())
        return;
    const TOpenWithMenu &submenu = menus.menus.at(menuIndex);
    int index = OpenWithIndex(*menus.list, program);
    std::exception_ptr saveError;
    if (index < 0) {
        try {
            index = AppendOpenWith(*menus.list, menus.listFile, program);
        } catch (...) {
            // The program is in the list for this run all the same; its items keep the menus in
            // step with the list, and the failure is told once the program runs.
            index = static_cast<int>(menus.list->size()) - 1;
            saveError = std::current_exception();
        }
        AddOpenWithItem(menus, program, index);
    }
    // The two fixed items come first, so program i is item i + 2.
    const QList<QAction *> items = submenu.menu->actions();
    if (index + 2 < items.size())
        OpenWithItemClick(items.at(index + 2), submenu.entryPath ? submenu.entryPath() : QString());
    if (saveError)
        std::rethrow_exception(saveError);
}

void PopupAtPointer(QMenu *menu)
{
    menu->popup(QCursor::pos());
}

std::unique_ptr<TOpenWithMenus> MakeOpenWithMenus(QStringList &list,
                                                  const TPane &left,
                                                  const TPane &right,
                                                  QMenu *N5,
                                                  QMenu *MenuItem3,
                                                  QMenu *searchMenu,
                                                  std::function<QString()> searchEntry,
                                                  TSearchOpenWith &searchItems)
{
    auto menus = std::make_unique<TOpenWithMenus>();
    searchItems = BuildSearchOpenWithMenu(searchMenu);
    menus->list = &list;
    menus->listFile = ProgramFile(QStringLiteral("OpenWith.lst"));
    menus->menus = {{N5, [&left] { return SelectedEntryPath(left); }},
                    {MenuItem3, [&right] { return SelectedEntryPath(right); }},
                    {searchItems.N24, std::move(searchEntry)}};
    menus->picture = [](const QString &program) { return ShellIconBitmap(program); };
    // N25 has no action of its own; it chooses a program as the panes' items do.
    TOpenWithMenus *owned = menus.get();
    GuardedConnect(searchItems.N25, &QAction::triggered, searchItems.N25,
                   [owned] { ChooseOpenWithProgram(*owned, 2); });
    return menus;
}

QString SelectedEntryPath(const TPane &pane)
{
    const int index = pane.LV()->FirstSelected();
    if (index < 0 || pane.Model()->Entry(index).IsParent())
        return QString();
    return pane.EntryPath(index);
}

void OpenSelectedEntry(const TPane &pane)
{
    OpenEntry(SelectedEntryPath(pane));
}

void OpenListedFolder(const TPane &pane)
{
    OpenPaneFolder(pane.Folder());
}

namespace {
// The first selected entry of the left pane as "Открыть справа" sees it: the parent entry
// counts as selected but names nothing.
QString FirstSelectedPath(const TPane &pane, bool &isParent)
{
    const int index = pane.LV()->FirstSelected();
    isParent = index >= 0 && pane.Model()->Entry(index).IsParent();
    return index < 0 ? QString() : pane.EntryPath(index);
}
} // namespace

void UpdateOpenRight(const TPane &left, QAction *OpenRmenu)
{
    bool isParent = false;
    const QString path = FirstSelectedPath(left, isParent);
    OpenRmenu->setVisible(OpenRightVisible(path, isParent));
}

void OpenRight(const TPane &left, TPane &right)
{
    bool isParent = false;
    const QString folder = OpenRightFolder(FirstSelectedPath(left, isParent), isParent);
    if (!folder.isEmpty())
        right.GetFileList(folder, right.MaskBox()->text());
}

TPropertiesFrm *ShowSelectedProperties(const TPane &pane, QWidget *owner)
{
    return ShowProperties(owner, SelectedEntryPath(pane));
}

void ArchiveSelection(const TPaneSelection &selection)
{
    // The archiver is a local program that reads local files.
    if (!FolderSystemFor(selection.Folder())->DesktopUrl(selection.Folder()).isLocalFile()) {
        Dialogs().MessageBox(QStringLiteral("«В архив RAR» работает только с локальными папками."),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    QStringList names;
    for (const TPaneSelection::TRow &row : selection.Rows())
        names.append(row.name);
    ArchiveEntries(selection.Folder(), names);
}
