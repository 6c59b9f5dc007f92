/*
 * Tells the quick-launch bar whether the left half shows files.
 */
#include "app/TQuickLaunchHost.h"
#include "app/THalves.h"

bool TQuickLaunchHost::LeftPaneShown() const
{
    return m_halves.Shows(TLeftPage::Files);
}
