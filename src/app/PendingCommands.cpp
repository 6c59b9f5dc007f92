// Commands whose subsystems are not built yet. They exist so that every button, key and menu
// item is wired; each does nothing until its subsystem arrives, except for the page switches
// that the main window itself owns.
#include "app/TMainForm.h"
#include "platform/Dialogs.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "search/TSearchPage.h"

#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

void TMainForm::SFbtnClick()
{
    LeftPC->setCurrentIndex(1);
    SearchPage().SFbtnClick();
}

void TMainForm::NetSearchClick()
{
    LeftPC->setCurrentIndex(LeftPC->currentIndex() == 2 ? 0 : 2);
}

void TMainForm::ftpbtnClick()
{
    RightPC->setCurrentIndex(2);
}

void TMainForm::ExecBtnClick() {}
void TMainForm::ContrBtnClick() {}
void TMainForm::DeskBtnClick() {}
void TMainForm::RegBtnClick() {}

void TMainForm::AboutBtnClick()
{
    PopupMenu4->popup(AboutBtn->mapToGlobal(QPoint(0, AboutBtn->height())));
}

void TMainForm::N28Click()
{
    const QString help = ProgramFile(QStringLiteral("Help.html"));
    if (QFileInfo(help).isFile())
        Shell().Open(help);
    else
        Dialogs().MessageBox(QStringLiteral("Файл справки не найден"), QStringLiteral("Tavrix"),
                             Mb::Ok);
}

void TMainForm::N30Click() {}
void TMainForm::N8Click() {}
void TMainForm::N10Click() {}
void TMainForm::N7Click() {}
void TMainForm::OpenRmenuClick() {}
void TMainForm::N20Click() {}
void TMainForm::ZIP1Click() {}
void TMainForm::MenuItem2Click() {}
void TMainForm::MenuItem4Click() {}
void TMainForm::MenuItem9Click() {}
void TMainForm::N19Click() {}
void TMainForm::ZIP3Click() {}
