#pragma once

#include "viewer/TGifFrames.h"

#include <QImage>
#include <QWidget>

class QMovie;

/// An animated GIF at its own size, centred and looping. Over-draw shows each frame composed
/// with the ones before it as the file's disposal says; draw-one shows each frame alone.
class TGifView : public QWidget
{
    Q_OBJECT
public:
    enum TDrawStyle { dsOverDraw, dsDrawOne };

    explicit TGifView(QWidget *parent, const QString &name);
    ~TGifView() override;

    /// Loads and starts an animation; the one shown stays when the file is no GIF. Throws
    /// ETavrixError with the reason.
    void LoadFromFile(const QString &path);
    void SetDrawStyle(TDrawStyle style);
    TDrawStyle DrawStyle() const { return m_style; }
    QMovie *Movie() const { return m_movie; }
    /// Shows frame \a index at once (the animation goes on from there).
    bool JumpToFrame(int index);
    /// The picture shown now, at the file's screen size.
    QImage CurrentImage() const { return m_current; }
    QRect PictureRect() const;

signals:
    void FrameShown(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void ShowFrame(int index);

    QMovie *m_movie = nullptr;
    TGifFrames m_frames;
    TDrawStyle m_style = dsOverDraw;
    QImage m_current;
};
