/*
 * Packs the selected entries of a local folder into a new archive beside them. The checks and the
 * name question come first; then a folder job runs the packer. The packer's callback stores its
 * progress in shared counters and hands back the cancel state, while a timer on the job's window
 * reads the counters for the bar.
 */
#include "fileops/PackCommand.h"

#include "archive/ArchivePack.h"
#include "components/TJobWindow.h"
#include "folders/Folders.h"
#include "panes/TPane.h"
#include "panes/TPaneSelection.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

namespace {

const TPackFormat kFormats[] = {TPackFormat::Zip, TPackFormat::SevenZip, TPackFormat::TarGz,
                                TPackFormat::TarXz, TPackFormat::TarZst};

// The format is the one whose extension the name ends in.
std::optional<TPackFormat> FormatOf(const QString &name)
{
    for (const TPackFormat format : kFormats) {
        const QString extension = PackExtension(format);
        // The size test refuses a name that is nothing but an extension, such as ".zip"; "a.ZIP"
        // passes because case is ignored.
        if (name.endsWith(extension, Qt::CaseInsensitive) && name.size() > extension.size())
            return format;
    }
    return std::nullopt;
}

// Where the worker is, read by the window's timer.
struct TPackShared
{
    // Atomic because the worker writes them while the window's timer reads them.
    std::atomic<std::int64_t> done{0}, total{0};
};

} // namespace

void PackSelection(const TPaneSelection &selection, QWidget *owner)
{
    TPane &pane = selection.Pane();
    const QString folder = selection.Folder();
    if (folder.isEmpty() || PathReadByJob(folder) || !NativeIsDir(folder)) {
        Dialogs().MessageBox(QStringLiteral("«В архив...» работает только с локальными папками."),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    QStringList sources;
    // Both this join and chopped(1) below rely on the folder ending in a slash.
    for (const TPaneSelection::TRow &row : selection.Rows())
        sources.append(folder + row.name);
    if (sources.isEmpty())
        return;
    // One entry lends the archive its own name, several take the folder's: "/home/docs/" loses its
    // slash, since fileName() would be empty with it, and gives "docs.zip".
    QString name = QFileInfo(sources.size() == 1 ? sources.first() : folder.chopped(1)).fileName() +
                   PackExtension(TPackFormat::Zip);
    std::optional<TPackFormat> format;
    // The loop ends only by cancelling or with a valid name, so the format is set after it. A
    // refused name stays in the box for correction.
    for (;;) {
        if (!Dialogs().InputQuery(QStringLiteral("В архив"),
                                  QStringLiteral("Имя архива; формат по расширению: .zip, .7z, "
                                                 ".tar.gz, .tar.xz, .tar.zst"),
                                  name))
            return;
        name = name.trimmed();
        format = FormatOf(name);
        if (name.contains(QLatin1Char('/')))
            Dialogs().ErrorBox(QStringLiteral("Имя архива без папок: ") + DisplayName(name));
        else if (!format)
            Dialogs().ErrorBox(QStringLiteral("Неизвестный формат архива: ") + DisplayName(name));
        else
            break;
    }
    const QString archive = folder + name;
    if (NativeExists(archive)) {
        Dialogs().ErrorBox(QStringLiteral("Файл уже существует: ") + DisplayName(archive));
        return;
    }
    // Owned by both the job's and the timer's lambdas, so the counters outlive whichever ends
    // first.
    auto shared = std::make_shared<TPackShared>();
    const TPackFormat chosen = *format;
    QPointer<TPane> target(&pane);
    TFolderJob *job = RunFolderJob(
        owner, folder, QStringLiteral("Упаковка в %1…").arg(DisplayName(name)),
        [archive, chosen, sources, shared](TFolderSystem &, const std::atomic<bool> &cancelled) {
            PackArchive(archive, chosen, sources, [&](const TPackProgress &progress) {
                shared->done = progress.bytesDone;
                shared->total = progress.bytesTotal;
                // False, once the job is cancelled, tells the packer to stop.
                return !cancelled;
            });
        },
        [target](const TFolderJob &finished) {
            if (!finished.WasCancelled() && !finished.Error().isEmpty())
                Dialogs().ErrorBox(finished.Error());
            if (target)
                target->List();
        });
    // The window's bar follows the bytes written.
    auto *window = qobject_cast<TJobWindow *>(job->parent());
    // Without a job window only the bar is left out.
    if (!window)
        return;
    window->setRange(0, 1000);
    // As the window's child, the timer goes when the window does.
    auto *timer = new QTimer(window);
    GuardedConnect(timer, &QTimer::timeout, window, [window, shared] {
        const std::int64_t total = shared->total;
        // The total is 0 until the first report, which must not be divided by. Multiplying first
        // keeps the fraction: 512 of 2048 bytes gives 250 of 1000.
        if (total > 0)
            window->setValue(int(shared->done * 1000 / total));
    });
    timer->start(100);
}
