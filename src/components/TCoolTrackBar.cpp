/*
 * Shows a value as the place of a pick on a track, using two child widgets that only paint a
 * picture and pass their mouse events to the bar. Draw composes background and line into m_buffer
 * and hands the result to the track view, while the pick view is simply moved over it. PlacePick
 * turns the value into a position, and ValueFromPick turns a position set by the mouse back into a
 * value. While m_dragging is set the mouse owns the position, and SetValue does nothing.
 */
#include "components/TCoolTrackBar.h"

#include <QApplication>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

/// The track view and the pick view: each shows a picture and hands its mouse to the bar.
class TCoolTrackPart : public QWidget
{
public:
    TCoolTrackPart(TCoolTrackBar *bar, bool pick, const QString &name)
        : QWidget(bar)
        , m_bar(bar)
        , m_isPick(pick)
    {
        setObjectName(name);
    }
    void SetPicture(const QPixmap &picture)
    {
        m_picture = picture;
        update();
    }
    const QPixmap &Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, m_picture);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        m_isPick ? m_bar->PickPress(e) : m_bar->TrackPress(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Qt keeps sending the moves to the part that was pressed, so a press on the track
        // followed by a move ends up here and is dropped; a drag has to begin on the pick.
        if (m_isPick)
            m_bar->PickMove(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (m_isPick)
            m_bar->PickRelease(e);
    }

private:
    TCoolTrackBar *m_bar;
    bool m_isPick;
    QPixmap m_picture;
};

// The pictures live in the window library, which is static: they are registered by hand.
static void InitResources()
{
    // Q_INIT_RESOURCE does not work inside a namespace, which is why this function stands outside
    // the unnamed one below. The static makes the registration run once, at the first picture
    // asked for.
    static const bool done = [] {
        Q_INIT_RESOURCE(trackbar);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

QPixmap ResourcePicture(const char *name)
{
    InitResources();
    return QPixmap(QStringLiteral(":/trackbar/%1.bmp").arg(QLatin1String(name)));
}

// Pixels of the bottom-left pixel's colour are not drawn.
QPixmap TransparentByCorner(const QPixmap &pixmap)
{
    // A null pixmap has no corner pixel to read.
    if (pixmap.isNull())
        return pixmap;
    const QImage image = pixmap.toImage();
    const QRgb corner = image.pixel(0, image.height() - 1);
    QPixmap result = pixmap;
    result.setMask(QBitmap::fromImage(image.createMaskFromColor(corner, Qt::MaskInColor)));
    return result;
}

} // namespace

int TCoolTrackBar::MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const qint64 p = qint64(a) * b;
    // Division truncates toward zero, so the remainder decides on one more step away from it: 7 ×
    // 1 / 2 gives q 3 and r 1, and as 2 × 1 reaches 2 the result is 4; -7 gives -4.
    qint64 q = p / c;
    const qint64 r = p % c;
    if (2 * std::llabs(r) >= std::llabs(qint64(c)))
        q += ((p < 0) != (c < 0)) ? -1 : 1;
    return int(q);
}

TCoolTrackBar::TCoolTrackBar(QWidget *parent, const QString &name)
    : QWidget(parent)
    , m_color(QApplication::palette().color(QPalette::Base))
{
    setObjectName(name);
    m_line = ResourcePicture("Line");
    m_muPick = TransparentByCorner(ResourcePicture("Pick1"));
    m_mdPick = TransparentByCorner(ResourcePicture("Pick2"));
    m_track = new TCoolTrackPart(this, false, QStringLiteral("TrackView"));
    // Created after the track view and therefore stacked above it. Both parts must exist before
    // SetPickPicture and Draw, which use them unchecked.
    m_pick = new TCoolTrackPart(this, true, QStringLiteral("PickView"));
    m_track->setGeometry(rect());
    SetPickPicture(m_muPick);
    m_pick->move(0, (height() - m_pick->height()) / 2);
    Draw();
}

TCoolTrackBar::~TCoolTrackBar() = default;

QWidget *TCoolTrackBar::PickView() const
{
    return m_pick;
}

void TCoolTrackBar::SetPickPicture(const QPixmap &pick)
{
    m_pick->SetPicture(pick);
    m_pick->resize(pick.size());
}

void TCoolTrackBar::SetLine(const QPixmap &line)
{
    m_line = line.isNull() ? ResourcePicture("Line") : line;
    Draw();
}

void TCoolTrackBar::SetMUPick(const QPixmap &pick)
{
    m_muPick = TransparentByCorner(pick.isNull() ? ResourcePicture("Pick1") : pick);
    // During a drag the pressed picture stays; PickRelease then shows the new one.
    if (!m_dragging)
        SetPickPicture(m_muPick);
}

void TCoolTrackBar::SetMDPick(const QPixmap &pick)
{
    m_mdPick = TransparentByCorner(pick.isNull() ? ResourcePicture("Pick2") : pick);
    if (m_dragging)
        SetPickPicture(m_mdPick);
}

void TCoolTrackBar::SetAutoSize(bool on)
{
    m_autoSize = on;
    Draw();
}

void TCoolTrackBar::SetLineStyleDraw(int style)
{
    m_lineStyle = style;
    Draw();
}

void TCoolTrackBar::SetTransparent(bool on)
{
    m_transparent = on;
    // The background is a snapshot, taken here and on each resize or move, and must be ready
    // before Draw uses it.
    if (on)
        CaptureBackground();
    Draw();
}

void TCoolTrackBar::SetColor(const QColor &color)
{
    m_color = color;
    Draw();
}

void TCoolTrackBar::SetOrientation(int orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    const int pw = m_muPick.width(), ph = m_muPick.height();
    if (orientation == orVertical) {
        // A tiled line turns with the bar; the centred and stretched styles suit both directions
        // and stay.
        if (m_lineStyle == lsTitleHor)
            m_lineStyle = lsTitleVer;
        m_pick->move((width() - pw) / 2, height() - ph);
    } else {
        if (m_lineStyle == lsTitleVer)
            m_lineStyle = lsTitleHor;
        m_pick->move(0, (height() - ph) / 2);
    }
    // The pick was just put at the minimum's end, left or bottom, so the value follows it. No
    // event is sent.
    m_value = m_min;
    Draw();
}

// The length the pick can travel. It is measured with the released picture even while the pressed
// one shows, so the scale holds during a drag. It is negative when the bar is smaller than the
// pick, so the mouse handlers limit it to 0 before clamping.
int TCoolTrackBar::Span() const
{
    return m_orientation == orVertical ? height() - m_muPick.height() : width() - m_muPick.width();
}

void TCoolTrackBar::PlacePick()
{
    // With a bar 220 wide, a pick 20 wide and a range of 0..100, value 25 lands at 200 × 25 / 100
    // = 50. A vertical bar has its minimum at the bottom, so there the same offset gives y 150.
    const int offset = MulDiv(Span(), m_value - m_min, m_max - m_min);
    if (m_orientation == orVertical)
        m_pick->move(m_pick->x(), Span() - offset);
    else
        m_pick->move(offset, m_pick->y());
}

void TCoolTrackBar::ValueFromPick()
{
    // The reverse of PlacePick, with rounding: on a span of 200 and a range of 0..100, offset 51
    // gives 26. The mouse handlers leave the pick at 51; a later placement of 26 moves it to 52.
    const int offset = m_orientation == orVertical ? Span() - m_pick->y() : m_pick->x();
    m_value = m_min + MulDiv(m_max - m_min, offset, Span());
}

void TCoolTrackBar::SetValue(int value)
{
    if (m_dragging)
        return;
    m_value = std::clamp(value, m_min, std::max(m_min, m_max));
    PlacePick();
}

void TCoolTrackBar::SetMax(int a)
{
    // Each limit stops at the other, so the order of calls matters: to go from 0..100 to 200..300,
    // call SetMax first, as SetMin(200) would store 100.
    if (a < m_min)
        a = m_min;
    m_max = a;
    if (m_value > m_max) {
        m_value = m_max;
        if (!m_dragging)
            PlacePick();
    }
}

void TCoolTrackBar::SetMin(int a)
{
    if (a > m_max)
        a = m_max;
    m_min = a;
    if (m_value < m_min) {
        m_value = m_min;
        if (!m_dragging)
            PlacePick();
    }
}

void TCoolTrackBar::PickPress(QMouseEvent *event)
{
    // Only the release of another button ended a drag the right one began: the pick stuck
    // held until a left click, which then seeked back to where it stood.
    if (event->button() == Qt::RightButton)
        return;
    SetPickPicture(m_mdPick);
    // Relative to the pick, not to the bar.
    m_pressPoint = event->position().toPoint();
    m_dragging = true;
    emit OnPickMsDown(m_pick);
}

void TCoolTrackBar::PickMove(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint at = event->position().toPoint();
    if (m_orientation == orVertical) {
        // The event's position is relative to the pick, which moves along: held at 8 with the
        // mouse now at 12, a pick at 50 goes to 54, and the mouse is at 8 again. The press point
        // therefore needs no update.
        const int top = std::clamp(m_pick->y() + at.y() - m_pressPoint.y(), 0, std::max(0, Span()));
        m_pick->move(m_pick->x(), top);
    } else {
        const int left =
            std::clamp(m_pick->x() + at.x() - m_pressPoint.x(), 0, std::max(0, Span()));
        m_pick->move(left, m_pick->y());
    }
    ValueFromPick();
    if (m_trackingChange)
        emit OnValueChanged(this);
}

void TCoolTrackBar::PickRelease(QMouseEvent *event)
{
    // The right button's release leaves the drag going, as it always did.
    if (event->button() == Qt::RightButton)
        return;
    SetPickPicture(m_muPick);
    // Cleared before the signals, so that a handler's SetValue is not ignored.
    m_dragging = false;
    // With TrackingChange on, the moves have already reported the value; otherwise this is the
    // drag's one report, sent even if the pick did not move.
    if (!m_trackingChange)
        emit OnValueChanged(this);
    emit OnPickMsUp(m_pick);
}

// Centres the pick on the click: x 110 with a pick 20 wide puts its left edge at 100. Any button
// does this, and the change is reported at once whatever TrackingChange says.
void TCoolTrackBar::TrackPress(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_orientation == orVertical) {
        const int top = std::clamp(at.y() - m_muPick.height() / 2, 0, std::max(0, Span()));
        m_pick->move(m_pick->x(), top);
    } else {
        const int left = std::clamp(at.x() - m_muPick.width() / 2, 0, std::max(0, Span()));
        m_pick->move(left, m_pick->y());
    }
    ValueFromPick();
    emit OnValueChanged(this);
}

void TCoolTrackBar::Loaded()
{
    SetPickPicture(m_muPick);
    Draw();
    update();
}

void TCoolTrackBar::CaptureBackground()
{
    QWidget *parent = parentWidget();
    if (!parent || width() <= 0 || height() <= 0) {
        // Without a snapshot, Draw falls back to a fully transparent fill.
        m_background = QImage();
        return;
    }
    const QRect g = geometry();
    // Reaches from the parent's origin to the bar's far corner, so that the bar's geometry can be
    // cut out unchanged: a bar at x 30, 200 wide, needs 230 columns.
    QImage work(g.right() + 1, g.bottom() + 1, QImage::Format_RGB888);
    work.fill(parent->palette().color(parent->backgroundRole()));
    // Only the parent's own painting: its children, this bar among them, stay out.
    parent->render(&work, QPoint(), QRegion(0, 0, work.width(), work.height()),
                   QWidget::DrawWindowBackground);
    m_background = work.copy(g).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TCoolTrackBar::Draw()
{
    const QSize size = this->size();
    if (size.isEmpty()) {
        m_buffer = QImage();
        m_track->SetPicture({});
        return;
    }
    // A snapshot of another size is stale or absent and is not used.
    if (m_transparent && m_background.size() == size)
        m_buffer = m_background;
    else {
        m_buffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_buffer.fill(m_transparent ? QColor(Qt::transparent) : m_color);
    }
    // An empty picture would make the tiling below divide by zero.
    const int lw = m_line.width(), lh = m_line.height();
    if (lw > 0 && lh > 0) {
        QPainter p(&m_buffer);
        const int w = size.width(), h = size.height();
        if (m_lineStyle == lsCenter)
            p.drawPixmap((w - lw) / 2, (h - lh) / 2, m_line);
        if (m_lineStyle == lsStretch)
            p.drawPixmap(QRect(0, 0, w, h), m_line);
        // One tile more than fits whole, to cover the remainder: 100 wide with tiles of 30 draws
        // at 0, 30, 60 and 90, the last one cut off by the buffer.
        if (m_lineStyle == lsTitleHor)
            for (int k = 0; k <= w / lw; ++k)
                p.drawPixmap(k * lw, (h - lh) / 2, m_line);
        if (m_lineStyle == lsTitleVer)
            for (int k = 0; k <= h / lh; ++k)
                p.drawPixmap((w - lw) / 2, k * lh, m_line);
    }
    m_track->SetPicture(QPixmap::fromImage(m_buffer));
}

void TCoolTrackBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_track->setGeometry(rect());
    if (m_transparent)
        CaptureBackground();
    // The pick keeps its place until the next placement, but inside the bar: at the end of a
    // medium no placement comes, and a narrowed bar would lose it.
    const int along = std::max(0, Span());
    if (m_orientation == orVertical)
        m_pick->move((width() - m_muPick.width()) / 2, std::min(m_pick->y(), along));
    else
        m_pick->move(std::min(m_pick->x(), along), (height() - m_muPick.height()) / 2);
    Draw();
}

void TCoolTrackBar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // What lies behind the bar depends on its place; an opaque bar needs no new picture.
    if (m_transparent) {
        CaptureBackground();
        Draw();
    }
}

void TCoolTrackBar::paintEvent(QPaintEvent *)
{
    // The track view shows the composed picture; nothing of the bar itself shows through.
}
