#pragma once

#include "viewer/TViewerHost.h"

class THalves;

/// The viewer's host in the main window: the viewer is a page of the right half.
class TMainViewerHost : public TViewerHost
{
public:
    explicit TMainViewerHost(THalves &halves)
        : m_halves(halves)
    {}
    bool ViewerShowing() const override;
    void ShowViewer(bool show) override;

private:
    THalves &m_halves;
};
