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
