#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

/// A picture centred in the view: scaled down to fit keeping its proportions, never scaled up.
class TImageView : public QWidget
{
    Q_OBJECT
public:
    explicit TImageView(QWidget *parent, const QString &name);

    /// Decodes a picture file and shows it; the picture shown stays when decoding fails.
    /// Throws ETavrixError with the reason.
    void LoadFromFile(const QString &path);
    const QImage &Picture() const { return m_picture; }
    /// The rectangle the picture is drawn into.
    QRect PictureRect() const;

    /// Bytes a decoded picture may take; a file claiming more is refused before decoding.
    static constexpr int kAllocationLimitMb = 256;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_picture;
    QPixmap m_scaled; ///< the picture at its drawn size, made again on resize
};
