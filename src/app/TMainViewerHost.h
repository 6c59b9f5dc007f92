#pragma once

#include "viewer/TViewerHost.h"

class THalves;
class TOptions;

/// The viewer's host in the main window: the viewer is a page of the right half; the extension
/// lists are the program's options, read each time (the settings window replaces them).
class TMainViewerHost : public TViewerHost
{
public:
    TMainViewerHost(THalves &halves, const TOptions &options)
        : m_halves(halves)
        , m_options(options)
    {}
    bool ViewerShowing() const override;
    void ShowViewer(bool show) override;
    TViewExts ViewExts() const override;

private:
    THalves &m_halves;
    const TOptions &m_options;
};
