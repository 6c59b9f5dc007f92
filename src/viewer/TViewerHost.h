#pragma once

#include "settings/TOptions.h"
#include "viewer/ViewerLogic.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTabWidget>

/// What the viewer page needs of the window that holds it.
class TViewerHost
{
public:
    virtual ~TViewerHost() = default;
    /// True while the right half shows the viewer.
    virtual bool ViewerShowing() const = 0;
    /// Shows the viewer (true) or brings the right pane back (false).
    virtual void ShowViewer(bool show) = 0;
    /// The extension lists as they are now.
    virtual TViewExts ViewExts() const = 0;
};

/// The usual host: the viewer is page \a viewerPage of a page control whose page 0 is the pane;
/// the extension lists are the program's options, read each time (the settings window replaces
/// them).
class TTabViewerHost : public TViewerHost
{
public:
    TTabViewerHost(QTabWidget *pages, int viewerPage, const TOptions &options)
        : m_pages(pages)
        , m_viewerPage(viewerPage)
        , m_options(options)
    {}
    bool ViewerShowing() const override { return m_pages->currentIndex() == m_viewerPage; }
    void ShowViewer(bool show) override
    {
        const QWidget *focus = QApplication::focusWidget();
        const bool fromViewer = focus && m_pages->widget(m_viewerPage)->isAncestorOf(focus);
        m_pages->setCurrentIndex(show ? m_viewerPage : 0);
        // Keys typed in the viewer go on to the list that shows in its place, not to the first
        // box of its page.
        if (!show && fromViewer)
            for (QAbstractItemView *list : m_pages->widget(0)->findChildren<QAbstractItemView *>())
                if (list->isVisible()) {
                    list->setFocus(Qt::OtherFocusReason);
                    break;
                }
    }
    TViewExts ViewExts() const override
    {
        return {m_options.ImageExts, m_options.TextExts, m_options.VideoExts, m_options.AudioExts};
    }

private:
    QTabWidget *m_pages;
    int m_viewerPage;
    const TOptions &m_options;
};
