#include "panes/PaneNavigation.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "panes/TPathHistory.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"
#include "platform/ProgramDir.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <utility>

namespace {
const char kCaption[] = "Caption";

QString HistFile()
{
    return ProgramFile(QStringLiteral("HistList.lst"));
}
} // namespace

TPathHistory::TPathHistory(QWidget *window, TPane &left, TPane &right)
    : QObject(window)
    , m_menu(new QMenu(window))
    , m_left(left)
    , m_right(right)
{
    setObjectName(QStringLiteral("PathHistory"));
    m_menu->setObjectName(QStringLiteral("HistList"));
    m_menu->setSeparatorsCollapsible(false);
    m_menu->setProperty("Tag", 0);
    for (TPane *pane : {&m_left, &m_right}) {
        GuardedConnect(pane, &TPane::HistoryRequested, this,
                       [this](QToolButton *button) { LHistBtnMouseUp(button); });
        GuardedConnect(pane, &TPane::RememberRequested, this, [this, pane] { Remember(*pane); });
        GuardedConnect(pane, &TPane::SavedPathsRequested, this, [this, pane] { PopUpFor(*pane); });
    }
}

QMenu *TPathHistory::HistList()
{
    MakeItems();
    return m_menu;
}

void TPathHistory::MakeItems()
{
    const QStringList loaded = std::exchange(m_loaded, {});
    for (const QString &path : loaded)
        AddHistItem(path);
}

QAction *TPathHistory::AddHistItem(const QString &Path)
{
    MakeItems();
    // The menu shows "&" doubled; the path itself is kept apart, exactly as saved.
    QAction *item = m_menu->addAction(MenuText(Path));
    item->setProperty(kCaption, Path);
    GuardedConnect(item, &QAction::triggered, this, [this, item] { HistitemClick(item); });
    return item;
}

QStringList TPathHistory::HistPaths() const
{
    QStringList paths;
    for (const QAction *item : m_menu->actions()) {
        if (!item->isSeparator())
            paths.append(item->property(kCaption).toString());
    }
    return paths + m_loaded;
}

void TPathHistory::LHistBtnMouseUp(QToolButton *Sender)
{
    m_menu->setProperty("Tag", Sender->property("Tag").toInt());
    MakeItems();
    m_menu->popup(QCursor::pos());
}

void TPathHistory::PopUpFor(const TPane &pane)
{
    m_menu->setProperty("Tag", pane.Side());
    MakeItems();
    // From the keyboard: where the user looks, not where the pointer happens to be.
    m_menu->popup(pane.LV()->viewport()->mapToGlobal(QPoint(0, 0)));
}

void TPathHistory::HistitemClick(QAction *Sender)
{
    const QString path = Sender->property(kCaption).toString();
    TPane &pane = m_menu->property("Tag").toInt() != 0 ? m_right : m_left;
    pane.GetFileList(path, pane.MaskBox()->text());
}

void TPathHistory::Remember(const TPane &pane)
{
    const QString path = pane.Folder();
    if (path.isEmpty() || !NativeIsDir(path))
        return;
    // HistList.lst keeps one path a line: a line break would split it, a tab would show as a
    // shortcut column of the menu.
    if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')) ||
        path.contains(QLatin1Char('\t'))) {
        Dialogs().MessageBox(
            QStringLiteral(
                "Путь содержит перевод строки или табуляцию и не может быть сохранен:\r") +
                path,
            QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    // HistList.lst is text (UTF-8 or Windows-1251): the bytes of such a name cannot be written
    // back as they are, and the look-alike would lead to another folder.
    if (HasForeignBytes(path)) {
        Dialogs().MessageBox(QStringLiteral("Имя папки не в кодировке UTF-8, запомнить путь "
                                            "нельзя:\r") +
                                 DisplayName(path),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    AddHistItem(path);
    SaveHist();
}

void TPathHistory::SaveHist()
{
    WriteTextLines(HistFile(), HistPaths());
}

void TPathHistory::LoadHist()
{
    const QString file = HistFile();
    if (!QFileInfo::exists(file))
        return;
    m_loaded += ReadTextLines(file);
}
