/*
 * Keeps child widgets at the distances to the edges that they had at a fixed design size, laying
 * each one out on every resize from its stored design rectangle, so that clamping at a small size
 * leaves no lasting error.
 */
#include "components/TAnchorPanel.h"

#include <QResizeEvent>

TAnchorPanel::TAnchorPanel(QWidget *parent, const QString &name, QSize designSize)
    : QFrame(parent)
    , m_design(designSize)
{
    setObjectName(name);
    resize(designSize);
}

void TAnchorPanel::Place(QWidget *child, const QRect &designRect, int anchors)
{
    child->setParent(this);
    m_placed.append({child, designRect, anchors});
    Layout(m_placed.back());
}

void TAnchorPanel::Layout(const TPlaced &p) const
{
    if (!p.widget)
        return;
    const int w = width(), h = height();
    QRect r = p.rect;
    // QRect::right() is left + width - 1, hence the extra 1: in a design 200 wide, x 150 and width
    // 40 give a gap of 10.
    const int rightGap = m_design.width() - p.rect.right() - 1;
    const int bottomGap = m_design.height() - p.rect.bottom() - 1;
    if ((p.anchors & akRight) && (p.anchors & akLeft))
        r.setWidth(std::max(0, w - rightGap - r.left()));
    else if (p.anchors & akRight)
        r.moveLeft(w - rightGap - r.width());
    if ((p.anchors & akBottom) && (p.anchors & akTop))
        r.setHeight(std::max(0, h - bottomGap - r.top()));
    else if (p.anchors & akBottom)
        r.moveTop(h - bottomGap - r.height());
    p.widget->setGeometry(r);
}

void TAnchorPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    for (const TPlaced &p : m_placed)
        Layout(p);
}
