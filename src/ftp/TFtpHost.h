#pragma once

#include <QString>

/// What the FTP page needs from the rest of the main window: the left pane and the right
/// page control. The main window implements it and hands it to TFtpPage.
class TFtpHost
{
public:
    virtual ~TFtpHost() = default;

    /// The left pane's folder text (LPath), as the box shows it.
    virtual QString LeftFolder() const = 0;
    /// True when the left half shows the left file pane (LeftPC on page 0).
    virtual bool LeftPaneShown() const = 0;
    /// Lists the left pane again: GetFileList with LPath, LMask, LeftLV.
    virtual void ListLeftAgain() = 0;

    /// The left pane list's keyboard focus and its first selected entry.
    struct TLeftSelection
    {
        bool focused = false; ///< LeftLV has the keyboard focus
        bool any = false;     ///< an entry is selected
        QString name;         ///< its caption
        bool folder = false;  ///< a folder or the parent entry "[..]"
    };
    virtual TLeftSelection LeftFocusedSelection() const = 0;

    /// Leaves the FTP page: RightPC to page 0.
    virtual void CloseFtpPage() = 0;
};
