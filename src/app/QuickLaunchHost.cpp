#include "app/QuickLaunchHost.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "panes/TPathHistory.h"
#include "platform/Guard.h"
#include "quicklaunch/TFastRunFrm.h"
#include "settings/TSetUpForm.h"

#include <QMenu>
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

void TMainForm::N27Click()
{
    FastRunFrm->SetBar(m_fastRun);
    FastRunFrm->exec();
}

void TMainForm::SetupBtnClick()
{
    Guard([this] {
        if (SetUpForm->Execute(HistPaths()) != QDialog::Accepted)
            return;
        // A failed write of Tavrix.ini ends the apply here: the history stays as it was.
        SetUpForm->Apply();
        HistList()->clear();
        for (const QString &path : SetUpForm->SavedPaths())
            m_history->AddHistItem(path);
        SaveHist();
    });
}
