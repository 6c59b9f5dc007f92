// "В архив..." of the pane menus.
#include "app/TMainForm.h"
#include "fileops/PackCommand.h"

void TMainForm::PackMenu1Click()
{
    PackSelection(*m_left, this);
}

void TMainForm::PackMenu2Click()
{
    PackSelection(*m_right, this);
}
