#include "components/TMyList.h"
#include "fileops/EntryOps.h"
#include "fileops/PaneCommands.h"
#include "fileops/TAttribFrm.h"
#include "panes/PaneTexts.h"
#include "panes/Parallel.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Attributes.h"
#include "platform/Dialogs.h"
#include "platform/Mounts.h"
#include "platform/NativeName.h"
#include "smb/SmbFolderReader.h"
#include "smb/TSmbClient.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>

#include <vector>

namespace {

// A delete on a share that takes longer than this shows its progress window.
constexpr int kShareProgressDelayMs = 500;

struct TShareDoomed
{
    int index;
    QString url;
    enum { Waiting, Deleted, Failed } state = Waiting;
    QString reason;
};

/// Deletes \a doomed permanently, as Windows does on a network drive (a share has no trash),
/// on a worker of its own. The window paints meanwhile; a long delete shows how far it got in a
/// window whose Cancel stops it between two entries.
void DeleteOnShare(std::vector<TShareDoomed> &doomed, QWidget *owner)
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> count{0};
    QThread *worker = QThread::create([&] {
        try {
            TSmbClient smb;
            for (TShareDoomed &d : doomed) {
                if (stop.load())
                    break;
                try {
                    smb.DeleteTree(d.url, [&] {
                        count.fetch_add(1);
                        return !stop.load();
                    });
                    d.state = TShareDoomed::Deleted;
                } catch (const ESmbError &e) {
                    if (e.ErrorNumber() == ECANCELED)
                        break;
                    d.state = TShareDoomed::Failed;
                    d.reason = e.Message();
                }
            }
        } catch (const ETavrixError &e) {
            // No client at all: the first entry not done says why.
            for (TShareDoomed &d : doomed)
                if (d.state == TShareDoomed::Waiting) {
                    d.state = TShareDoomed::Failed;
                    d.reason = e.Message();
                    break;
                }
        }
    });
    {
        QEventLoop quiet;
        QObject::connect(worker, &QThread::finished, &quiet, &QEventLoop::quit,
                         Qt::QueuedConnection);
        QTimer::singleShot(kShareProgressDelayMs, &quiet, &QEventLoop::quit);
        worker->start();
        quiet.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!worker->isFinished()) {
        QProgressDialog progress(QStringLiteral("Удаление..."), QStringLiteral("Отмена"), 0, 0,
                                 owner);
        progress.setObjectName(QStringLiteral("ShareDeleteProgress"));
        progress.setWindowTitle(QStringLiteral("Tavrix"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setMinimumDuration(0);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
            if (!stop.load())
                progress.setLabelText(QStringLiteral("Удалено объектов: %1").arg(count.load()));
        });
        QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
            stop.store(true);
            progress.setLabelText(QStringLiteral("Остановка..."));
        });
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        tick.start(200);
        progress.show();
        if (!worker->isFinished())
            loop.exec();
    }
    worker->wait();
    delete worker;
}

} // namespace

void DeletePaneSelection(TPane &pane, const TMyList &SelList, const QString &)
{
    // The parent entry is never deleted, so the question does not name it.
    QString names;
    for (int i = 0; i < SelList.Items().Count(); ++i) {
        const TMyListItem *record = SelList.Items()[i];
        if (record->imageIndex >= 0 && record->imageIndex < pane.Model()->Count() &&
            pane.Model()->Entry(record->imageIndex).IsParent())
            continue;
        names += DisplayName(record->Caption) + QLatin1Char('\r');
    }
    if (names.isEmpty()) {
        for (const int index : pane.Selection())
            if (pane.Model()->Entry(index).IsParent())
                pane.LV()->SetSelected(index, false);
        return;
    }
    if (IsSmbPath(pane.Folder()) && SmbParent(pane.Folder()).isEmpty()) {
        // A host's list holds its shares, which are not ours to delete.
        Dialogs().MessageBox(QStringLiteral("Общие папки компьютера не удаляются."),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    if (Dialogs().MessageBox(QStringLiteral("удаляемые файлы:\r\r") + names,
                             QStringLiteral("Подтверждаете удаление файлов?"),
                             Mb::YesNo) != Mb::IdYes)
        return;
    const QString folder = pane.Folder();
    TPaneView *list = pane.LV();
    TPaneModel *model = pane.Model();
    struct TDoomed
    {
        int index;
        QString path;
        bool clearFirst;
        bool trashed = false;
        QString reason;
    };
    std::vector<TDoomed> doomed;
    for (int i = 0; i < SelList.Items().Count(); ++i) {
        const TMyListItem *record = SelList.Items()[i];
        const int index = record->imageIndex;
        if (index < 0 || index >= model->Count())
            continue;
        const TPaneEntry &entry = model->Entry(index);
        // The parent entry names the folder above; it is never handed to the trash.
        if (entry.IsParent()) {
            list->SetSelected(index, false);
            continue;
        }
        doomed.push_back({index, folder + record->Caption,
                          (entry.attrs & (faSystem | faReadOnly)) != 0, false, QString()});
    }
    if (IsSmbPath(folder)) {
        std::vector<TShareDoomed> onShare;
        for (const TDoomed &d : doomed)
            onShare.push_back({d.index, d.path, TShareDoomed::Waiting, QString()});
        DeleteOnShare(onShare, list->window());
        // What stays (refused, or not reached after Cancel) stays listed; a share says why.
        QStringList failures;
        for (const TShareDoomed &d : onShare) {
            if (d.state == TShareDoomed::Deleted)
                continue;
            list->SetSelected(d.index, false);
            if (d.state == TShareDoomed::Failed)
                failures.append(d.reason);
        }
        list->DeleteSelected();
        if (!failures.isEmpty())
            Dialogs().ErrorBox(failures.join(QLatin1Char('\r')));
        return;
    }
    // Each entry's trip to the trash is a few dozen system calls; a few threads share them, so
    // a large selection keeps the window waiting less. The mount table is read once for all:
    // the kernel builds it anew for every read, one reader at a time.
    const QByteArray mounts = MountTableText();
    ParallelRanges(doomed.size(), 256, [&doomed, &mounts](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            TDoomed &d = doomed[i];
            // A link shows its target's attributes; clearing them would change the target,
            // which stays where it is.
            if (d.clearFirst && !NativeIsLink(d.path))
                SetEntryAttributes(d.path, 0);
            d.trashed = ShellDelete(d.path, mounts.isEmpty() ? nullptr : &mounts);
            if (!d.trashed)
                d.reason = qt_error_string(errno);
        }
    });
    QString failures;
    for (const TDoomed &d : doomed) {
        if (d.trashed || !NativeExists(d.path))
            continue;
        list->SetSelected(d.index, false);
        failures += DisplayName(d.path) + QStringLiteral(" — ") + d.reason + QLatin1Char('\r');
    }
    list->DeleteSelected();
    // One box for all that stayed, so a large selection does not bring a box per entry.
    if (!failures.isEmpty())
        Dialogs().MessageBox(QStringLiteral("Не удалось удалить:\r\r") + failures,
                             QStringLiteral("Tavrix"), Mb::Ok);
}

void EditPaneAttributes(TPane &pane, const TMyList &SelList, TAttribFrm &form)
{
    const QString folder = pane.Folder();
    TPaneView *list = pane.LV();
    // The window runs an event loop; the snapshot is taken before it can change.
    std::vector<std::pair<QString, int>> records;
    for (int i = 0; i < SelList.Items().Count(); ++i)
        records.emplace_back(SelList.Items()[i]->Caption, SelList.Items()[i]->imageIndex);
    for (const auto &[name, index] : records) {
        if (index < 0 || index >= list->Count())
            continue;
        const unsigned bits = pane.Model()->Entry(index).attrs;
        form.Label2->setText(name);
        form.CheckBox1->setChecked(bits & faReadOnly);
        form.CheckBox2->setChecked(bits & faHidden);
        form.CheckBox3->setChecked(bits & faSystem);
        form.CheckBox4->setChecked(bits & faArchive);
        form.TargetPath = folder + name;
        if (form.exec() != 1)
            continue;
        // The column shows what the file system now holds, as a fresh listing would.
        if (index < list->Count()) {
            unsigned attrs = 0;
            if (IsSmbPath(folder)) {
                SmbCallAside([&](TSmbClient &smb) {
                    if (const auto e = smb.Stat(folder + name))
                        attrs = e->attributes;
                });
            } else {
                attrs = ReadEntryAttributes(folder + name);
            }
            pane.Model()->SetAttributes(index, attrs);
        }
    }
}
