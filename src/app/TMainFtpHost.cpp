/*
 * Answers the FTP page from the live state of the left pane and the halves. It keeps only
 * references, so both must outlive it.
 */
#include "app/TMainFtpHost.h"
#include "app/THalves.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"

QString TMainFtpHost::LeftFolder() const
{
    // The folder the pane lists, not what the path box shows while the user types in it.
    return m_left.Folder();
}

bool TMainFtpHost::LeftPaneShown() const
{
    return m_halves.Shows(TLeftPage::Files);
}

void TMainFtpHost::ListLeftAgain()
{
    m_left.List();
}

TFtpHost::TLeftSelection TMainFtpHost::LeftFocusedSelection() const
{
    TLeftSelection selection;
    const TPaneView *list = m_left.LV();
    selection.focused = list->hasFocus();
    const int row = list->FirstSelected();
    // A negative row means nothing is selected: the reply then carries only the focus flag, and no
    // entry is read.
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
    m_halves.Show(TRightPage::Files);
}
