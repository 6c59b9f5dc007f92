#pragma once

#include "quicklaunch/TFastRunBar.h"

class TMainForm;

/// The quick-launch bar's view of the main window: the focus of the right pane's list, the
/// left page control's page and the pane listing.
class TQuickLaunchHost : public TFastRunHost
{
public:
    explicit TQuickLaunchHost(TMainForm &form)
        : m_form(form)
    {}
    bool RightListHasFocus() const override;
    bool LeftPaneShown() const override;
    void ListFolder(int side, const QString &folder) override;

private:
    TMainForm &m_form;
};
