#include "app/TQuickLaunchHost.h"
#include "app/THalves.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"

bool TQuickLaunchHost::RightListHasFocus() const
{
    return m_right.LV()->hasFocus();
}

bool TQuickLaunchHost::LeftPaneShown() const
{
    return m_halves.Shows(TLeftPage::Files);
}

void TQuickLaunchHost::ListFolder(int side, const QString &folder)
{
    // An empty mask lists every entry.
    (side == 0 ? m_left : m_right).GetFileList(folder, QString());
}
