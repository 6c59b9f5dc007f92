#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

/// The frames of a GIF file as they are stored, each drawn alone on a clear picture of the
/// file's screen size. Qt's movie gives only frames composed by the disposal rules.
class TGifFrames
{
public:
    enum TDisposal {
        Unspecified = 0,
        DoNotDispose = 1,
        RestoreBackground = 2,
        RestorePrevious = 3
    };
    struct TFrame
    {
        QRect rect;
        int disposal = Unspecified;
        int delayMs = 0;
        int transparentIndex = -1;
        bool interlaced = false;
        qsizetype paletteOffset = -1; ///< local colour table, -1 for the global one
        int paletteSize = 0;
        qsizetype dataOffset = 0; ///< the LZW minimum code size byte
    };

    /// Indexes the frames of \a bytes; false (and no frames) when it is no GIF.
    bool Load(const QByteArray &bytes);

    QSize ScreenSize() const { return m_screen; }
    int FrameCount() const { return int(m_frames.size()); }
    const TFrame &Frame(int index) const { return m_frames.at(index); }
    /// Frame \a index alone at its place on a transparent picture of the screen size; a null
    /// picture when the frame's data is damaged or the picture would be too large.
    QImage FrameImage(int index) const;

    /// The largest screen, in pixels, that a frame picture is made for (4 bytes each).
    static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

private:
    bool Index();
    bool Decode(const TFrame &frame, QByteArray &indices) const;

    QByteArray m_bytes;
    QSize m_screen;
    qsizetype m_globalPalette = -1;
    int m_globalPaletteSize = 0;
    QVector<TFrame> m_frames;
};
