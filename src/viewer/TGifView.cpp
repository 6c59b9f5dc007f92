#include "viewer/TGifView.h"

#include "platform/Errors.h"
#include "platform/NativeName.h"

#include <QBuffer>
#include <QFile>
#include <QMovie>
#include <QPainter>

#include <cerrno>

TGifView::TGifView(QWidget *parent, const QString &name)
    : QWidget(parent)
{
    setObjectName(name);
}

TGifView::~TGifView() = default;

void TGifView::LoadFromFile(const QString &path)
{
    const QString shown = DisplayName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    // Read once by the name's bytes (one that is not UTF-8 would else show its look-alike); the
    // movie and our frame reader share the bytes.
    QFile file;
    if (!NativeOpenRead(file, path))
        throw ETavrixError(QStringLiteral("Не удалось показать картинку %1: %2")
                               .arg(shown, SystemErrorText(errno)));
    const QByteArray bytes = file.readAll();
    file.close();
    auto *movie = new QMovie(this);
    auto *buffer = new QBuffer(movie);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    movie->setDevice(buffer);
    movie->setCacheMode(QMovie::CacheNone);
    if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentImage().isNull()) {
        const QString reason = movie->lastErrorString();
        delete movie;
        throw ETavrixError(
            QStringLiteral("Не удалось показать картинку %1: %2").arg(shown, reason));
    }
    delete m_movie;
    m_movie = movie;
    // Frames alone come from our own reader; without it the view still shows composed frames.
    if (!m_frames.Load(bytes))
        m_frames = TGifFrames();
    connect(m_movie, &QMovie::frameChanged, this, &TGifView::ShowFrame);
    // A file without a loop count plays once; the view loops it.
    connect(m_movie, &QMovie::finished, this, [this] {
        if (m_movie->frameCount() > 1)
            m_movie->start();
    });
    ShowFrame(0);
    m_movie->start();
}

void TGifView::SetDrawStyle(TDrawStyle style)
{
    m_style = style;
    if (m_movie)
        ShowFrame(m_movie->currentFrameNumber());
    update();
}

bool TGifView::JumpToFrame(int index)
{
    if (!m_movie)
        return false;
    // A running movie would move on before the test or the caller sees the frame.
    const bool running = m_movie->state() == QMovie::Running;
    if (running)
        m_movie->setPaused(true);
    if (index < 0 || index >= m_movie->frameCount())
        return false;
    // Qt's GIF reader cannot seek: the movie goes back to the start and steps forward.
    if (index < m_movie->currentFrameNumber() && !m_movie->jumpToFrame(0))
        return false;
    while (m_movie->currentFrameNumber() < index)
        if (!m_movie->jumpToNextFrame())
            return false;
    return m_movie->currentFrameNumber() == index;
}

void TGifView::ShowFrame(int index)
{
    if (!m_movie)
        return;
    QImage image;
    if (m_style == dsDrawOne && index >= 0 && index < m_frames.FrameCount())
        image = m_frames.FrameImage(index);
    if (image.isNull())
        image = m_movie->currentImage();
    m_current = image;
    update();
    emit FrameShown(index);
}

QRect TGifView::PictureRect() const
{
    const QSize size = m_current.size();
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TGifView::paintEvent(QPaintEvent *)
{
    if (m_current.isNull())
        return;
    QPainter p(this);
    p.drawImage(PictureRect().topLeft(), m_current);
}
