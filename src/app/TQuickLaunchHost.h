#pragma once

#include "quicklaunch/TFastRunBar.h"

class THalves;
class TPane;

/// The quick-launch bar's view of the main window: the panes and which page the left half
/// shows.
class TQuickLaunchHost : public TFastRunHost
{
public:
    TQuickLaunchHost(THalves &halves, TPane &left, TPane &right)
        : m_halves(halves)
        , m_left(left)
        , m_right(right)
    {}
    bool RightListHasFocus() const override;
    bool LeftPaneShown() const override;
    void ListFolder(int side, const QString &folder) override;

private:
    THalves &m_halves;
    TPane &m_left;
    TPane &m_right;
};
