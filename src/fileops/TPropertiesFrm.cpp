#include "fileops/TPropertiesFrm.h"
#include "fileops/FolderSize.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {
QString TimeText(const QDateTime &moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

QString PermissionText(mode_t mode)
{
    const char letters[] = "rwxrwxrwx";
    QString text;
    for (int i = 0; i < 9; ++i)
        text += (mode & (0400 >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return text + QStringLiteral(" (%1)").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}
} // namespace

QString PropertiesSizeText(qint64 bytes)
{
    QLocale russian(QLocale::Russian, QLocale::Russia);
    QString text = russian.toString(bytes) + QStringLiteral(" байт");
    if (bytes >= 1024)
        text += QStringLiteral(" (") + russian.formattedDataSize(bytes, 1) + QLatin1Char(')');
    return text;
}

TPropertiesFrm::TPropertiesFrm(const QString &path, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PropertiesFrm"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QFileInfo info(path);
    setWindowTitle(QStringLiteral("Свойства: ") + info.fileName());

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    NameLab = Row(form, QStringLiteral("Имя:"), QStringLiteral("NameLab"));
    FolderLab = Row(form, QStringLiteral("Папка:"), QStringLiteral("FolderLab"));
    TypeLab = Row(form, QStringLiteral("Тип:"), QStringLiteral("TypeLab"));
    LinkLab = Row(form, QStringLiteral("Ссылка на:"), QStringLiteral("LinkLab"));
    SizeLab = Row(form, QStringLiteral("Размер:"), QStringLiteral("SizeLab"));
    CountLab = Row(form, QStringLiteral("Содержит:"), QStringLiteral("CountLab"));
    ModifiedLab = Row(form, QStringLiteral("Изменён:"), QStringLiteral("ModifiedLab"));
    AccessedLab = Row(form, QStringLiteral("Открыт:"), QStringLiteral("AccessedLab"));
    OwnerLab = Row(form, QStringLiteral("Владелец:"), QStringLiteral("OwnerLab"));
    GroupLab = Row(form, QStringLiteral("Группа:"), QStringLiteral("GroupLab"));
    PermLab = Row(form, QStringLiteral("Права:"), QStringLiteral("PermLab"));
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);

    NameLab->setText(info.fileName().isEmpty() ? info.absoluteFilePath() : info.fileName());
    FolderLab->setText(info.absolutePath());
    const QMimeDatabase mimes;
    TypeLab->setText(mimes.mimeTypeForFile(info).comment());
    if (info.isSymLink()) {
        LinkLab->setText(info.symLinkTarget());
    } else {
        form->setRowVisible(LinkLab, false);
    }
    ModifiedLab->setText(TimeText(info.lastModified()));
    AccessedLab->setText(TimeText(info.lastRead()));
    OwnerLab->setText(info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner());
    GroupLab->setText(info.group().isEmpty() ? QString::number(info.groupId()) : info.group());
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        PermLab->setText(PermissionText(st.st_mode));

    if (info.isDir()) {
        ShowTotals(0, 0, 0);
        m_counter = new TFolderSizeThread(info.absoluteFilePath());
        // The counter may outlive the window (a slow network folder): it frees itself.
        connect(m_counter, &QThread::finished, m_counter, &QObject::deleteLater);
        connect(m_counter, &TFolderSizeThread::Progress, this, &TPropertiesFrm::ShowTotals);
        connect(m_counter, &TFolderSizeThread::Counted, this,
                [this](qint64 bytes, qint64 files, qint64 folders) {
                    ShowTotals(bytes, files, folders);
                    m_counted = true;
                    emit SizeCounted();
                });
        m_counter->start(QThread::LowPriority);
    } else {
        SizeLab->setText(PropertiesSizeText(info.size()));
        form->setRowVisible(CountLab, false);
        m_counted = true;
    }
    resize(420, sizeHint().height());
}

TPropertiesFrm::~TPropertiesFrm()
{
    StopCounter();
}

QLabel *TPropertiesFrm::Row(QFormLayout *form, const QString &caption, const QString &name)
{
    auto *label = new QLabel(this);
    label->setObjectName(name);
    // Names come from the disk and may read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    form->addRow(caption, label);
    return label;
}

void TPropertiesFrm::ShowTotals(qint64 bytes, qint64 files, qint64 folders)
{
    SizeLab->setText(PropertiesSizeText(bytes));
    CountLab->setText(QStringLiteral("Файлов: %1, папок: %2")
                          .arg(QLocale(QLocale::Russian).toString(files),
                               QLocale(QLocale::Russian).toString(folders)));
}

void TPropertiesFrm::StopCounter()
{
    if (!m_counter)
        return;
    disconnect(m_counter, nullptr, this, nullptr);
    m_counter->requestInterruption();
    m_counter = nullptr;
}

void TPropertiesFrm::closeEvent(QCloseEvent *event)
{
    StopCounter();
    QWidget::closeEvent(event);
}

TPropertiesFrm *ShowProperties(QWidget *parent, const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return nullptr;
    auto *window = new TPropertiesFrm(path, parent);
    window->show();
    return window;
}
