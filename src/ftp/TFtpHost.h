#pragma once

#include <QString>

/// What the FTP page needs from the rest of the main window: the left pane and the right
/// page control. The main window implements it and hands it to TFtpPage.
class TFtpHost
{
public:
    virtual ~TFtpHost() = default;

    /// The folder the left pane lists; a path typed into its box without Enter is not it.
    virtual QString LeftFolder() const = 0;
    /// True when the left half shows the left file pane.
    virtual bool LeftPaneShown() const = 0;
    /// Lists the left pane's folder again with its own mask.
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

    /// Leaves the FTP page: the right half shows the right pane again.
    virtual void CloseFtpPage() = 0;
};
