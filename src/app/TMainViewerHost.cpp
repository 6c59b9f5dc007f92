#include "app/TMainViewerHost.h"
#include "app/THalves.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QWidget>

bool TMainViewerHost::ViewerShowing() const
{
    return m_halves.Shows(TRightPage::Viewer);
}

void TMainViewerHost::ShowViewer(bool show)
{
    const QWidget *focus = QApplication::focusWidget();
    const bool fromViewer = focus && m_halves.Page(TRightPage::Viewer)->isAncestorOf(focus);
    m_halves.Show(show ? TRightPage::Viewer : TRightPage::Files);
    // Keys typed in the viewer go on to the list that shows in its place, not to the first box
    // of its page.
    if (!show && fromViewer)
        for (QAbstractItemView *list :
             m_halves.Page(TRightPage::Files)->findChildren<QAbstractItemView *>())
            if (list->isVisible()) {
                list->setFocus(Qt::OtherFocusReason);
                break;
            }
}
