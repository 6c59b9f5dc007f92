#include "viewer/TImageView.h"

#include "folders/TFolderJob.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cerrno>

namespace {

QString FailureText(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось показать картинку %1: %2")
        .arg(DisplayName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)), reason);
}

} // namespace

TImageView::TImageView(QWidget *parent, const QString &name)
    : QWidget(parent)
{
    setObjectName(name);
    // The limit holds for every reader of the program, the GIF view's too: a huge claimed size
    // fails before any memory is taken.
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    m_idle.setSingleShot(true);
    m_idle.setInterval(0);
    GuardedConnect(&m_idle, &QTimer::timeout, this, [this] { StartDecode(); });
}

void TImageView::LoadFromFile(const QString &path)
{
    // Read by the name's bytes: one that is not UTF-8 would else show its look-alike.
    QFile file;
    const bool opened = NativeOpenRead(file, path);
    const QString reason = opened ? QString() : SystemErrorText(errno);
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    // The header alone tells the size. Quick arrows through large pictures would queue one
    // full decoding each on the window's thread: only the last asked is decoded, later.
    const QSize size = opened ? reader.size() : QSize();
    if (size.isValid() && qint64(size.width()) * size.height() > kDirectPixels) {
        m_want = TWant{path, size, ++m_serial, false};
        m_idle.start();
        return;
    }
    // What is still decoding was asked before this one.
    ++m_serial;
    m_want.reset();
    QImage image;
    if (!opened || !reader.read(&image) || image.isNull())
        throw ETavrixError(FailureText(path, opened ? reader.errorString() : reason));
    const QSize own = image.size();
    Apply(path, own, std::move(image), true);
}

QSize TImageView::DecodeSize(QSize size) const
{
    if (width() <= 0 || height() <= 0 || (size.width() <= width() && size.height() <= height()))
        return size;
    return size.scaled(this->size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void TImageView::StartDecode()
{
    if (!m_want || m_job)
        return;
    const TWant want = *m_want;
    m_want.reset();
    const QSize target = DecodeSize(want.size);
    // The job may be abandoned with the view: it hands the picture over through its own copy.
    auto decoded = std::make_shared<QImage>();
    TFolderJob *job = TFolderJob::Start(
        want.path,
        [path = want.path, own = want.size, target, decoded](TFolderSystem &,
                                                             const std::atomic<bool> &) {
            QFile file;
            if (!NativeOpenRead(file, path))
                throw ETavrixError(SystemErrorText(errno));
            QImageReader reader(&file);
            reader.setAutoTransform(false);
            // JPEG decodes at a fraction of its size directly; other formats are scaled after.
            if (target != own)
                reader.setScaledSize(target);
            QImage image;
            if (!reader.read(&image) || image.isNull())
                throw ETavrixError(reader.errorString());
            *decoded = std::move(image);
        },
        this);
    m_job = job;
    GuardedConnect(job, &TFolderJob::Finished, this, [this, job, want, decoded] {
        job->deleteLater();
        if (m_job == job)
            m_job = nullptr;
        if (!job->WasCancelled() && want.serial == m_serial) {
            if (job->Error().isEmpty())
                Apply(want.path, want.size, std::move(*decoded), !want.redraw);
            else if (!want.redraw)
                emit Failed(FailureText(want.path, job->Error()));
        }
        if (m_want)
            m_idle.start();
    });
}

void TImageView::Apply(const QString &path, QSize size, QImage image, bool announce)
{
    // The new picture replaces the old one only once it is whole.
    m_picture = std::move(image);
    m_pictureSize = size;
    m_path = path;
    m_scaled = QPixmap();
    update();
    if (announce)
        emit Shown(path);
    RedecodeIfSmall();
}

void TImageView::RedecodeIfSmall()
{
    // A large picture decoded for a smaller view is decoded again for the size it now has.
    if (m_path.isEmpty() || IsDecoding() || m_picture.size() == m_pictureSize)
        return;
    const QSize target = DecodeSize(m_pictureSize);
    if (target.width() <= m_picture.width() && target.height() <= m_picture.height())
        return;
    m_want = TWant{m_path, m_pictureSize, ++m_serial, true};
    m_idle.start();
}

QRect TImageView::PictureRect() const
{
    if (m_picture.isNull())
        return {};
    QSize size = m_pictureSize;
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scaled = QPixmap();
    RedecodeIfSmall();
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
