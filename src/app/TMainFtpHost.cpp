#include "app/TMainFtpHost.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"

#include <QTabWidget>

QString TMainFtpHost::LeftFolder() const
{
    // The folder the pane lists, not what the path box shows while the user types in it.
    return m_form.Pane(0).Folder();
}

bool TMainFtpHost::LeftPaneShown() const
{
    return m_form.LeftPC->currentIndex() == 0;
}

void TMainFtpHost::ListLeftAgain()
{
    m_form.Pane(0).List();
}

TFtpHost::TLeftSelection TMainFtpHost::LeftFocusedSelection() const
{
    TLeftSelection selection;
    const TPaneView *list = m_form.Pane(0).LV();
    selection.focused = list->hasFocus();
    const int row = list->FirstSelected();
    if (row < 0)
        return selection;
    const TPaneEntry &entry = list->Model()->Entry(row);
    selection.any = true;
    selection.name = entry.caption;
    selection.folder = entry.IsFolder();
    return selection;
}

void TMainFtpHost::CloseFtpPage()
{
    m_form.RightPC->setCurrentIndex(0);
}
