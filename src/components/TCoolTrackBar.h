#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class TCoolTrackPart;

/// A track bar drawn from bitmaps: a track picture and a ball-shaped pick that the user drags
/// or places by a click on the track.
class TCoolTrackBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPixmap Line READ Line WRITE SetLine)
    Q_PROPERTY(QPixmap MUPick READ MUPick WRITE SetMUPick)
    Q_PROPERTY(QPixmap MDPick READ MDPick WRITE SetMDPick)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(int Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(int LineStyleDraw READ LineStyleDraw WRITE SetLineStyleDraw)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool TrackingChange READ TrackingChange WRITE SetTrackingChange)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    enum TOrientation { orHorizontal, orVertical };
    enum TLineStyle { lsCenter, lsStretch, lsTitleVer, lsTitleHor };

    explicit TCoolTrackBar(QWidget *parent = nullptr, const QString &name = QString());
    ~TCoolTrackBar() override;

    QPixmap Line() const { return m_line; }
    /// A null pixmap reloads the program's own picture.
    void SetLine(const QPixmap &line);
    QPixmap MUPick() const { return m_muPick; }
    void SetMUPick(const QPixmap &pick);
    QPixmap MDPick() const { return m_mdPick; }
    void SetMDPick(const QPixmap &pick);
    bool AutoSize() const { return m_autoSize; }
    /// Only redraws; it does not size the control.
    void SetAutoSize(bool on);
    int Orientation() const { return m_orientation; }
    void SetOrientation(int orientation);
    int LineStyleDraw() const { return m_lineStyle; }
    void SetLineStyleDraw(int style);
    int Max() const { return m_max; }
    void SetMax(int a);
    int Min() const { return m_min; }
    void SetMin(int a);
    int Value() const { return m_value; }
    /// Ignored while the user drags the pick; clamped to Min..Max; fires no event.
    void SetValue(int value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    bool TrackingChange() const { return m_trackingChange; }
    void SetTrackingChange(bool on) { m_trackingChange = on; }
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    /// akLeft | akTop by default; the holder places the control by them.
    int Anchors() const { return m_anchors; }
    void SetAnchors(int anchors) { m_anchors = anchors; }

    /// Composes the track picture again.
    void Draw();
    /// After properties were set in bulk: the pick shows MUPick and the control repaints.
    void Loaded();
    bool Dragging() const { return m_dragging; }
    /// The pick's view, the sender of the pick events.
    QWidget *PickView() const;
    /// The composed track picture.
    QImage TrackImage() const { return m_buffer; }

    /// a × b / c with a 64-bit intermediate, rounded half away from zero; -1 when c is 0.
    static int MulDiv(int a, int b, int c);

signals:
    /// The user changed the value.
    void OnValueChanged(TCoolTrackBar *sender);
    /// A mouse button went down on the pick; \a sender is the pick view.
    void OnPickMsDown(QObject *sender);
    /// A button other than the right one went up on the pick; \a sender is the pick view.
    void OnPickMsUp(QObject *sender);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TCoolTrackPart;
    void PickPress(QMouseEvent *event);
    void PickMove(QMouseEvent *event);
    void PickRelease(QMouseEvent *event);
    void TrackPress(QMouseEvent *event);
    void PlacePick();
    void ValueFromPick();
    void CaptureBackground();
    void SetPickPicture(const QPixmap &pick);
    int Span() const;

    QPixmap m_line, m_muPick, m_mdPick;
    bool m_autoSize = false;
    int m_orientation = orHorizontal;
    int m_lineStyle = lsTitleHor;
    int m_max = 100, m_min = 0, m_value = 0;
    bool m_transparent = false;
    bool m_trackingChange = false;
    QColor m_color;
    int m_anchors = 3;

    TCoolTrackPart *m_track = nullptr;
    TCoolTrackPart *m_pick = nullptr;
    QImage m_buffer;
    QImage m_background;
    bool m_dragging = false;
    QPoint m_pressPoint;
};
