#pragma once

/// What the viewer page needs of the window that holds it.
class TViewerHost
{
public:
    virtual ~TViewerHost() = default;
    /// True while the right half shows the viewer.
    virtual bool ViewerShowing() const = 0;
    /// Shows the viewer (true) or brings the right pane back (false).
    virtual void ShowViewer(bool show) = 0;
};
