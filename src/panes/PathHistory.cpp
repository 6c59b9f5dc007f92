/*
 * Keeps the list of remembered folders that both panes share. The HistList menu is itself the
 * store: each action carries its path as a property, HistPaths collects them, and SaveHist and
 * LoadHist exchange them with a text file. Releasing the mouse over a history button copies that
 * button's "Tag" to the menu and opens it, and HistitemClick reads the tag back to choose the pane
 * that lists the folder.
 */
#include "platform/ProgramDir.h"
#include "app/TMainForm.h"
#include "components/TEventHook.h"
#include "panes/PaneNavigation.h"
#include "panes/TPaneView.h"
#include "platform/Guard.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace {
const char kCaption[] = "Caption";

QString HistFile()
{
    return ProgramFile(QStringLiteral("HistList.lst"));
}

void Remember(TMainForm &form, QLineEdit *pathBox)
{
    const QString path = pathBox->text();
    // Only a path that is an existing folder at this moment is remembered.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    form.AddHistItem(path);
    // The whole list is written again after each addition, so the file follows the menu.
    form.SaveHist();
}
} // namespace

void TMainForm::ConnectHistory()
{
    for (QToolButton *button : {LHistBtn, RHistBtn}) {
        TEventHook::Install(button, [this, button](QEvent *event) {
            if (event->type() != QEvent::MouseButtonRelease)
                return false;
            // Any button, as long as it is released over the button.
            const auto *release = static_cast<QMouseEvent *>(event);
            // A release after dragging off the button is ignored; both the position and rect() are
            // in the button's own coordinates.
            if (button->rect().contains(release->position().toPoint()))
                Guard([&] { LHistBtnMouseUp(button); });
            return false;
        });
    }
    connect(LRemBtn, &QToolButton::clicked, this, [this] { Guard([this] { LRemBtnClick(); }); });
    connect(RRemBtn, &QToolButton::clicked, this, [this] { Guard([this] { RRemBtnClick(); }); });
}

QAction *TMainForm::AddHistItem(const QString &Path)
{
    // The menu shows "&" doubled; the path itself is kept apart, exactly as saved.
    QAction *item = HistList->addAction(MenuText(Path));
    item->setProperty(kCaption, Path);
    connect(item, &QAction::triggered, this,
            [this, item] { Guard([this, item] { HistitemClick(item); }); });
    return item;
}

QStringList TMainForm::HistPaths() const
{
    QStringList paths;
    for (const QAction *item : HistList->actions()) {
        // Separators carry no path and would add empty lines to the saved file.
        if (!item->isSeparator())
            paths.append(item->property(kCaption).toString());
    }
    return paths;
}

void TMainForm::LHistBtnMouseUp(QToolButton *Sender)
{
    // Must be set before the menu opens, since the menu serves both buttons and the tag alone
    // tells HistitemClick the side.
    HistList->setProperty("Tag", Sender->property("Tag").toInt());
    HistList->popup(QCursor::pos());
}

void TMainForm::HistitemClick(QAction *Sender)
{
    const QString path = Sender->property(kCaption).toString();
    // Any tag other than 0 means the right pane; each side lists with its own mask.
    if (HistList->property("Tag").toInt() != 0)
        GetFileList(path, RMask->text(), RightLV);
    else
        GetFileList(path, LMask->text(), LeftLV);
}

void TMainForm::LRemBtnClick()
{
    Remember(*this, LPath);
}

void TMainForm::RRemBtnClick()
{
    Remember(*this, RPath);
}

void TMainForm::SaveHist()
{
    WriteTextLines(HistFile(), HistPaths());
}

void TMainForm::LoadHist()
{
    const QString file = HistFile();
    if (!QFileInfo::exists(file))
        return;
    // Lines are appended to what the menu already holds, so a second call would repeat them.
    for (const QString &line : ReadTextLines(file))
        AddHistItem(line);
}
