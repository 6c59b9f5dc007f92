#include "app/TNetHost.h"

#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "smb/SmbLogin.h"

#include <QTabWidget>

TNetHost::TNetHost(TMainForm &form)
    : QObject(&form)
    , m_form(form)
{
    InstallSmbLoginQuestion();
}

void TNetHost::ShowLeftFilePane()
{
    m_form.LeftPC->setCurrentIndex(0);
}

void TNetHost::OpenInRightPane(const QString &folder)
{
    m_form.RightPC->setCurrentIndex(0);
    m_form.Pane(1).GetFileList(folder, QString());
}
