#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class TFolderJob;

/// A picture centred in the view: scaled down to fit keeping its proportions, never scaled up.
class TImageView : public QWidget
{
    Q_OBJECT
public:
    explicit TImageView(QWidget *parent, const QString &name);

    /// Shows a picture file; the picture shown stays until the new one is whole. A small
    /// picture is decoded at once and a failure throws ETavrixError with the reason. A large
    /// one is decoded off the window's thread at the size it is drawn, once the window has
    /// handled its input, and only when it is still the last one asked: Shown or Failed tells
    /// how it went.
    void LoadFromFile(const QString &path);
    /// The decoded picture: a large one at the size it is drawn.
    const QImage &Picture() const { return m_picture; }
    /// The picture's own size, as its file has it.
    QSize PictureSize() const { return m_pictureSize; }
    /// The file of the picture shown; empty before any.
    QString PicturePath() const { return m_path; }
    /// True while a large picture waits for its decoding or is being decoded.
    bool IsDecoding() const { return m_want.has_value() || !m_job.isNull(); }
    /// The rectangle the picture is drawn into.
    QRect PictureRect() const;

    /// Bytes a decoded picture may take; a file claiming more is refused before decoding.
    static constexpr int kAllocationLimitMb = 256;
    /// Pictures of more pixels than this are decoded off the window's thread.
    static constexpr qint64 kDirectPixels = 1000 * 1000;

signals:
    /// A picture of \a path is on the screen.
    void Shown(const QString &path);
    /// A large picture could not be decoded; \a message says which and why.
    void Failed(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// A large picture to decode.
    struct TWant
    {
        QString path;
        QSize size;          ///< its own size
        quint64 serial = 0;  ///< which request it answers
        bool redraw = false; ///< the picture shown, again at a larger size: no failure box
    };

    void StartDecode();
    void Apply(const QString &path, QSize size, QImage image, bool announce);
    void RedecodeIfSmall();
    /// The size a picture of \a size is decoded at for this view.
    QSize DecodeSize(QSize size) const;

    QImage m_picture;
    QSize m_pictureSize;
    QString m_path;
    QPixmap m_scaled;            ///< the picture at its drawn size, made again on resize
    quint64 m_serial = 0;        ///< the last request; older results are dropped
    std::optional<TWant> m_want; ///< the newest large picture not yet being decoded
    QPointer<TFolderJob> m_job;  ///< the decoding in progress
    QTimer m_idle;               ///< starts the decoding once the window's queued input is handled
};
