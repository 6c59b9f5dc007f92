#pragma once

#include "ftp/TFtpHost.h"

class THalves;
class TPane;

/// The FTP page's view of the main window: the left pane and the two halves.
class TMainFtpHost : public TFtpHost
{
public:
    TMainFtpHost(THalves &halves, TPane &left)
        : m_halves(halves)
        , m_left(left)
    {}

    QString LeftFolder() const override;
    bool LeftPaneShown() const override;
    void ListLeftAgain() override;
    TLeftSelection LeftFocusedSelection() const override;
    void CloseFtpPage() override;

private:
    THalves &m_halves;
    TPane &m_left;
};
