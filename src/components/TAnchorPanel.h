#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QRect>

/// Anchors of a control placed at a fixed position, as a form designer's anchors work:
/// a control anchored left and right stretches, one anchored right only keeps its distance
/// to the right edge.
enum TAnchor : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

/// A frame whose children sit at fixed positions for its starting size and follow its size by
/// their anchors.
class TAnchorPanel : public QFrame
{
    Q_OBJECT
public:
    TAnchorPanel(QWidget *parent, const QString &name, QSize designSize);

    /// Places \a child at \a designRect and keeps it anchored.
    void Place(QWidget *child, const QRect &designRect, int anchors = akLeft | akTop);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct TPlaced
    {
        QPointer<QWidget> widget;
        QRect rect;
        int anchors;
    };
    void Layout(const TPlaced &p) const;

    QSize m_design;
    QList<TPlaced> m_placed;
};
