#pragma once

#include "quicklaunch/TFastRunBar.h"

class THalves;

/// The quick-launch bar's view of the main window: which page the left half shows.
class TQuickLaunchHost : public TFastRunHost
{
public:
    explicit TQuickLaunchHost(const THalves &halves)
        : m_halves(halves)
    {}
    bool LeftPaneShown() const override;

private:
    const THalves &m_halves;
};
