#pragma once

#include "netscan/TNetPage.h"

#include <QObject>

class TMainForm;

/// The scan page's host over the main window: the left file pane back, a share into the right.
class TNetHost : public QObject, public TNetPageHost
{
public:
    explicit TNetHost(TMainForm &form);
    void ShowLeftFilePane() override;
    void OpenInRightPane(const QString &folder) override;

private:
    TMainForm &m_form;
};
