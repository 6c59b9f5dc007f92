#include "viewer/TImageView.h"

#include "platform/Errors.h"
#include "platform/NativeName.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cerrno>

TImageView::TImageView(QWidget *parent, const QString &name)
    : QWidget(parent)
{
    setObjectName(name);
    // The limit holds for every reader of the program, the GIF view's too: a huge claimed size
    // fails before any memory is taken.
    QImageReader::setAllocationLimit(kAllocationLimitMb);
}

void TImageView::LoadFromFile(const QString &path)
{
    // Read by the name's bytes: one that is not UTF-8 would else show its look-alike.
    QFile file;
    const bool opened = NativeOpenRead(file, path);
    const QString reason = opened ? QString() : qt_error_string(errno);
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    QImage image;
    if (!opened || !reader.read(&image) || image.isNull())
        throw ETavrixError(QStringLiteral("Не удалось показать картинку %1: %2")
                               .arg(DisplayName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)),
                                    opened ? reader.errorString() : reason));
    // The new picture replaces the old one only once it is whole.
    m_picture = std::move(image);
    m_scaled = QPixmap();
    update();
}

QRect TImageView::PictureRect() const
{
    if (m_picture.isNull())
        return {};
    QSize size = m_picture.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scaled = QPixmap();
}

void TImageView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    if (m_scaled.size() != target.size())
        m_scaled = QPixmap::fromImage(
            target.size() == m_picture.size()
                ? m_picture
                : m_picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPainter p(this);
    p.drawPixmap(target.topLeft(), m_scaled);
}
