#include "app/TQuickLaunchHost.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"

#include <QTabWidget>

bool TQuickLaunchHost::RightListHasFocus() const
{
    return m_form.Pane(1).LV()->hasFocus();
}

bool TQuickLaunchHost::LeftPaneShown() const
{
    return m_form.LeftPC->currentIndex() == 0;
}

void TQuickLaunchHost::ListFolder(int side, const QString &folder)
{
    // An empty mask lists every entry.
    m_form.Pane(side).GetFileList(folder, QString());
}
