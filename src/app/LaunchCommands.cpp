// The main window's open, open-with, properties, archive, tool and help commands: each hands
// the pane it acts on to the file commands or the system tools.
#include "app/TMainForm.h"
#include "fileops/OpenCommands.h"
#include "fileops/TPropertiesFrm.h"
#include "settings/SystemTools.h"
#include "settings/TAboutFrm.h"

void TMainForm::N8Click()
{
    OpenSelectedEntry(*m_left);
}

void TMainForm::MenuItem2Click()
{
    OpenSelectedEntry(*m_right);
}

void TMainForm::N10Click()
{
    // The index names the pane: 0 for the left one, whose menu holds N10, and 1 in MenuItem4Click
    // for the right one.
    ChooseOpenWithProgram(*m_openWith, 0);
}

void TMainForm::MenuItem4Click()
{
    ChooseOpenWithProgram(*m_openWith, 1);
}

void TMainForm::AddOpenWithItem(const QString &program, int index)
{
    ::AddOpenWithItem(*m_openWith, program, index);
}

void TMainForm::N7Click()
{
    OpenListedFolder(*m_left);
}

void TMainForm::MenuItem9Click()
{
    OpenListedFolder(*m_right);
}

void TMainForm::PopupMenu1Popup()
{
    // Runs on PopupMenu1's aboutToShow, so OpenRmenu, which is created hidden, is brought up to
    // date with the left pane before the menu appears.
    UpdateOpenRight(*m_left, OpenRmenu);
}

void TMainForm::OpenRmenuClick()
{
    // Only the left pane's menu has this item, so the left pane is the source and the right one
    // the target.
    OpenRight(*m_left, *m_right);
}

void TMainForm::N20Click()
{
    ShowSelectedProperties(*m_left, this);
}

void TMainForm::N19Click()
{
    ShowSelectedProperties(*m_right, this);
}

void TMainForm::ShowProperties(const QString &path)
{
    ::ShowProperties(this, path);
}

void TMainForm::ZIP1Click()
{
    ArchiveSelection(*m_left);
}

void TMainForm::ZIP3Click()
{
    ArchiveSelection(*m_right);
}

void TMainForm::ExecBtnClick()
{
    RunCompanion();
}

void TMainForm::ContrBtnClick()
{
    StartTool(ControlPanelTools());
}

void TMainForm::DeskBtnClick()
{
    StartTool(DisplayTools());
}

void TMainForm::RegBtnClick()
{
    StartTool(RegistryTools());
}

void TMainForm::AboutBtnClick()
{
    PopupAtPointer(PopupMenu4);
}

void TMainForm::N28Click()
{
    // F1 comes here too, through FormKeyDown, but only while the window itself or nothing has the
    // focus.
    OpenHelp();
}

void TMainForm::N30Click()
{
    ShowAbout(this);
}
