/*
 * Shows the facts of one entry in a window of caption and value rows, read from the local disk by
 * path or taken from an entry that a folder job fetched. ShowProperties picks the way: a system
 * that may wait is asked in a job whose completion opens the window, else the entry is checked at
 * once and the window returned. Both constructors call MakeRows first, since the labels are null
 * until then, and then fill or hide rows. For a local folder a counter thread feeds ShowTotals
 * until it ends or StopCounter lets go of it.
 */
#include "fileops/TPropertiesFrm.h"
#include "components/TJobWindow.h"
#include "fileops/FolderSize.h"
#include "folders/Folders.h"
#include "panes/PaneTexts.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"
#include "platform/TFolderSystem.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {
QString TimeText(const QDateTime &moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

// Nine letters and the octal mode: 0644 gives "rw-r--r-- (0644)". The mask 07777 drops the file
// type but keeps setuid, setgid and sticky, which show in the number alone: 04755 gives "rwxr-xr-x
// (4755)".
QString PermissionText(mode_t mode)
{
    const char letters[] = "rwxrwxrwx";
    QString text;
    for (int i = 0; i < 9; ++i)
        text += (mode & (0400 >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return text + QStringLiteral(" (%1)").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

QDateTime MomentOf(const timespec &t)
{
    // Nanoseconds are cut to whole milliseconds: 1 s and 500000000 ns make 1500.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

QString OwnerName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    // An unknown id is no error: the call returns 0 and leaves found null, so both are tested, and
    // the bare number is shown instead. The name points into buffer and is copied before that
    // goes.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString GroupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    group entry{};
    group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// Where a link points, as an absolute path; a relative target is taken from the link's folder.
QString LinkTarget(const QByteArray &native, const QString &folder)
{
    // readlink writes no closing zero, so the count it returns sets the length; a target longer
    // than 4096 bytes would come cut.
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(native.constData(), target.data(), target.size());
    if (n < 0)
        return QString();
    target.truncate(n);
    const QString text = NameFromNative(target);
    // The path is tidied as text, without asking the disk: "../a" in a link of /home/u/docs
    // becomes /home/u/a.
    return QDir::cleanPath(text.startsWith(QLatin1Char('/')) ? text
                                                             : folder + QLatin1Char('/') + text);
}

// The type as the desktop names it. Contents are read through a descriptor opened by the
// name's bytes; only a regular file is read, so a pipe never holds the window.
QString TypeText(const QString &path, const QString &name, bool isDir, bool isFile)
{
    // Tries the surest source first: a folder needs no reading, a readable regular file is judged
    // by name and contents, and the rest by path. A path with foreign bytes cannot be handed to Qt
    // as it stands, so there the extension of the display name decides.
    const QMimeDatabase mimes;
    if (isDir)
        return mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    QFile file;
    if (isFile && NativeOpenRead(file, path))
        return mimes.mimeTypeForFileNameAndData(DisplayName(name), &file).comment();
    if (!HasForeignBytes(path))
        return mimes.mimeTypeForFile(path).comment();
    return mimes.mimeTypeForFile(DisplayName(name), QMimeDatabase::MatchExtension).comment();
}
} // namespace

QString PropertiesSizeText(qint64 bytes)
{
    QLocale russian(QLocale::Russian, QLocale::Russia);
    QString text = russian.toString(bytes) + QStringLiteral(" байт");
    // The exact count stands alone up to 1023; from 1024 on a rounded size follows in brackets.
    if (bytes >= 1024)
        text += QStringLiteral(" (") + russian.formattedDataSize(bytes, 1) + QLatin1Char(')');
    return text;
}

// Fills the window from the local disk. A relative path is taken from the current folder, and a
// folder's totals arrive later through the counter's signals.
TPropertiesFrm::TPropertiesFrm(const QString &path, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PropertiesFrm"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Everything is read by the name's bytes: a name that is not UTF-8 would else show its
    // look-alike or nothing.
    QString full =
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // A slash left at the end would make the name empty and lstat follow a link instead of
    // describing it. The root keeps its only slash.
    while (full.size() > 1 && full.endsWith(QLatin1Char('/')))
        full.chop(1);
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    const QString name = full.mid(slash + 1);
    // "/a/b" splits into "/a" and "b"; for "/a" the slash is at 0 and the folder is "/".
    const QString folder = slash <= 0 ? QStringLiteral("/") : full.left(slash);
    const QByteArray native = NativeName(full);
    struct stat own
    {
    };
    struct stat st
    {
    };
    // lstat describes the entry itself, stat what it leads to. For a link to a folder isLink and
    // isDir are both true, so the link row shows and the counter runs too.
    const bool haveOwn = ::lstat(native.constData(), &own) == 0;
    const bool followed = ::stat(native.constData(), &st) == 0;
    if (!followed)
        st = own; // a dangling link shows itself
    const bool isLink = haveOwn && S_ISLNK(own.st_mode);
    const bool isDir = followed && S_ISDIR(st.st_mode);
    setWindowTitle(QStringLiteral("Свойства: ") + DisplayName(name));

    QFormLayout *form = MakeRows();
    NameLab->setText(DisplayName(name.isEmpty() ? full : name));
    FolderLab->setText(DisplayName(folder));
    TypeLab->setText(TypeText(full, name, isDir, followed && S_ISREG(st.st_mode)));
    if (isLink) {
        LinkLab->setText(DisplayName(LinkTarget(native, folder)));
    } else {
        form->setRowVisible(LinkLab, false);
    }
    // These come from st, so a working link shows its target's times and owner; if lstat failed
    // the rows stay empty.
    if (haveOwn) {
        ModifiedLab->setText(TimeText(MomentOf(st.st_mtim)));
        AccessedLab->setText(TimeText(MomentOf(st.st_atim)));
        OwnerLab->setText(OwnerName(st.st_uid));
        GroupLab->setText(GroupName(st.st_gid));
    }
    // A dangling link's own mode says nothing of access to a file, so its row is left empty.
    if (followed)
        PermLab->setText(PermissionText(st.st_mode));

    if (isDir) {
        // Zeros stand in the rows until the first progress comes.
        ShowTotals(0, 0, 0);
        m_counter = new TFolderSizeThread(full);
        // The counter may outlive the window (a slow network folder): it frees itself.
        connect(m_counter, &QThread::finished, m_counter, &QObject::deleteLater);
        connect(m_counter, &TFolderSizeThread::Progress, this, &TPropertiesFrm::ShowTotals);
        connect(m_counter, &TFolderSizeThread::Counted, this,
                [this](qint64 bytes, qint64 files, qint64 folders, bool complete) {
                    ShowTotals(bytes, files, folders);
                    // The totals are short: the user must not take them as the folder's.
                    if (!complete)
                        CountLab->setText(CountLab->text() +
                                          QStringLiteral(" (не все папки прочитаны)"));
                    // Set before the signal, so that a listener asking IsCounted() gets true; an
                    // incomplete count ends here as well.
                    m_counted = true;
                    emit SizeCounted();
                });
        // Started only after the connections are made, so no early signal is lost.
        m_counter->start(QThread::LowPriority);
    } else {
        SizeLab->setText(PropertiesSizeText(haveOwn ? qint64(st.st_size) : 0));
        form->setRowVisible(CountLab, false);
        m_counted = true;
    }
    resize(420, sizeHint().height());
}

// Fills the window from an entry already fetched, with no call to the share, so it can be built on
// the window's thread without waiting.
TPropertiesFrm::TPropertiesFrm(const QString &url, const TFolderEntry &entry, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PropertiesFrm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Свойства: ") + entry.name);
    QFormLayout *form = MakeRows();
    QString folder = url;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    folder.truncate(folder.lastIndexOf(QLatin1Char('/')) + 1);
    NameLab->setText(entry.name);
    FolderLab->setText(folder);
    const QMimeDatabase mimes;
    // The type comes from the name alone, as reading contents would go over the network.
    TypeLab->setText(
        entry.IsFolder()
            ? mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment()
            : mimes.mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension).comment());
    // Both parts zero count as no time known, and the row stays empty.
    if (entry.mtimeSec != 0 || entry.mtimeNsec != 0)
        ModifiedLab->setText(TimeText(QDateTime::fromMSecsSinceEpoch(qint64(entry.mtimeSec) * 1000 +
                                                                     entry.mtimeNsec / 1000000)));
    // The share's DOS attributes stand where a local entry shows its permission bits.
    PermLab->setText(AttrLetters(entry.attrs));
    // The caption comes back as a plain QWidget, so its text is set through the property rather
    // than a cast.
    form->labelForField(PermLab)->setProperty("text", QStringLiteral("Атрибуты:"));
    if (entry.IsFolder())
        form->setRowVisible(SizeLab, false);
    else
        SizeLab->setText(PropertiesSizeText(entry.size));
    for (QLabel *unknown : {LinkLab, CountLab, AccessedLab, OwnerLab, GroupLab})
        form->setRowVisible(unknown, false);
    // Nothing is counted for a share's entry, not even a folder, so the window is complete at
    // once.
    m_counted = true;
    resize(420, sizeHint().height());
}

// Creates the labels and the close button, and returns the form because hiding a row needs it.
// Every label exists after this, so a constructor may hide the rows it has no facts for.
QFormLayout *TPropertiesFrm::MakeRows()
{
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

    return form;
}

TPropertiesFrm::~TPropertiesFrm()
{
    // The window may be deleted by its parent without a close event; after a close this finds no
    // counter and does nothing.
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

// Writes both texts anew each time, so a note on unread folders has to be added after this call.
void TPropertiesFrm::ShowTotals(qint64 bytes, qint64 files, qint64 folders)
{
    SizeLab->setText(PropertiesSizeText(bytes));
    CountLab->setText(QStringLiteral("Файлов: %1, папок: %2")
                          .arg(QLocale(QLocale::Russian).toString(files),
                               QLocale(QLocale::Russian).toString(folders)));
}

// Lets the counter go without waiting for its thread, which may be stuck on a slow folder. Calling
// it again is harmless, as m_counter is null by then.
void TPropertiesFrm::StopCounter()
{
    if (!m_counter)
        return;
    // Cuts only the connections to this window; the one from finished to deleteLater stays, and
    // the thread object still frees itself.
    disconnect(m_counter, nullptr, this, nullptr);
    m_counter->requestInterruption();
    m_counter = nullptr;
}

void TPropertiesFrm::keyPressEvent(QKeyEvent *event)
{
    // A window to look at: Esc and Enter close it, as they would a dialog box.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad carries KeypadModifier, so it must be let through; with Ctrl,
        // Shift or Alt the key goes on to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            close();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TPropertiesFrm::closeEvent(QCloseEvent *event)
{
    StopCounter();
    QWidget::closeEvent(event);
}

namespace {
// Over the main window rather than where the window system puts a new window (the screen's
// top corner); each further window a step lower, so none hides another.
void ShowBeside(TPropertiesFrm *window, QWidget *parent)
{
    if (parent && parent->window()->isVisible()) {
        const QWidget *main = parent->window();
        int open = 0;
        // The new window is already a child of main when it has a parent there, so it is left out
        // of the count.
        for (const TPropertiesFrm *other : main->findChildren<TPropertiesFrm *>())
            open += other != window && other->isVisible();
        // With two others open the shift is 48 by 48 pixels; at eight it starts again from the
        // centre, so the windows don't walk off the screen.
        const QPoint step(24 * (open % 8), 24 * (open % 8));
        window->move(main->frameGeometry().center() - window->rect().center() + step);
    }
    window->show();
}
} // namespace

// The window returned deletes itself when closed, so a caller that keeps it needs a guarded
// pointer. Null may also mean that a job has been started.
TPropertiesFrm *ShowProperties(QWidget *parent, const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    const std::unique_ptr<TFolderSystem> system = FolderSystemFor(path);
    if (system->MayWait()) {
        // The window comes when the share has told the entry's facts; the main window goes on.
        auto entry = std::make_shared<std::optional<TFolderEntry>>();
        // The main window may be gone when the job ends, so it is held by a guarded pointer and
        // tested before use.
        QPointer<QWidget> owner(parent);
        // Both callbacks hold the entry by shared_ptr: work that was abandoned can still write to
        // it safely.
        RunFolderJob(
            parent, path, QStringLiteral("Чтение свойств..."),
            [path, entry](TFolderSystem &folders, const std::atomic<bool> &) {
                *entry = folders.Stat(path);
            },
            [owner, path, entry](const TFolderJob &job) {
                if (job.WasCancelled())
                    return;
                if (!job.Error().isEmpty())
                    Dialogs().ErrorBox(job.Error());
                // A failed read leaves the entry empty, so after the error box no window opens.
                if (!*entry || !owner)
                    return;
                ShowBeside(new TPropertiesFrm(path, **entry, owner), owner);
            });
        return nullptr;
    }
    std::optional<TFolderEntry> own;
    // A failure to read is treated like a missing path: null and no message. The entry only proves
    // that the path exists; the constructor reads the facts itself.
    try {
        own = system->Stat(path);
    } catch (const ETavrixError &) {
    }
    if (!own)
        return nullptr;
    auto *window = new TPropertiesFrm(path, parent);
    ShowBeside(window, parent);
    return window;
}
