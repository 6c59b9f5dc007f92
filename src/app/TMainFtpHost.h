#pragma once

#include "ftp/TFtpHost.h"

class TMainForm;

/// The FTP page's view of the main window: the left pane, the left page control and the right
/// page control.
class TMainFtpHost : public TFtpHost
{
public:
    explicit TMainFtpHost(TMainForm &form)
        : m_form(form)
    {}

    QString LeftFolder() const override;
    bool LeftPaneShown() const override;
    void ListLeftAgain() override;
    TLeftSelection LeftFocusedSelection() const override;
    void CloseFtpPage() override;

private:
    TMainForm &m_form;
};
