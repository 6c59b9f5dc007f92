#include "components/TJobWindow.h"
#include "fileops/PaneCommands.h"
#include "fileops/TAttribFrm.h"
#include "fileops/TDeleteJob.h"
#include "folders/Folders.h"
#include "panes/PaneTexts.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneSelection.h"
#include "panes/TPaneView.h"
#include "platform/Attributes.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

/// A row of the pane that an entry of the delete came from.
struct TDoomedRow
{
    int index;
    QString caption;
};

/// The row that shows \a row's entry now: the same index while the pane was left as it was,
/// else the row of that caption; -1 when it is no longer listed.
int RowNow(const TPaneView &list, const TDoomedRow &row, const QHash<QString, int> *byCaption)
{
    if (row.index < list.Count() && list.Caption(row.index) == row.caption)
        return row.index;
    return byCaption ? byCaption->value(row.caption, -1) : -1;
}

/// The delete's end in the pane: what went leaves the list, what stayed (refused, or not
/// reached after a stop) stays listed and not selected; one box for all that failed.
void DeleteEnded(TPane &pane,
                 const QString &folder,
                 const std::vector<TDoomedRow> &rows,
                 const TDeleteJob &job)
{
    const std::vector<TDeleteEntry> &results = job.Results();
    TPaneView *list = pane.LV();
    // The pane may have been listed anew, sorted or moved elsewhere meanwhile.
    if (pane.Folder() == folder) {
        std::unique_ptr<QHash<QString, int>> byCaption;
        std::vector<int> ours, gone, stay;
        for (size_t i = 0; i < results.size() && i < rows.size(); ++i) {
            int row = RowNow(*list, rows[i], byCaption.get());
            if (row < 0 && !byCaption) {
                byCaption = std::make_unique<QHash<QString, int>>();
                for (int r = list->Count() - 1; r >= 0; --r)
                    byCaption->insert(list->Caption(r), r);
                row = byCaption->value(rows[i].caption, -1);
            }
            if (row < 0)
                continue;
            ours.push_back(row);
            (results[i].state == TDeleteEntry::TState::Done ? gone : stay).push_back(row);
        }
        // What stayed leaves the selection; marks made meanwhile on other entries stay. The
        // selection is made anew once: a row at a time costs a pass over all its ranges.
        std::sort(ours.begin(), ours.end());
        std::vector<int> marked;
        for (const int row : list->SelectedIndexes())
            if (!std::binary_search(ours.begin(), ours.end(), row))
                marked.push_back(row);
        if (!stay.empty())
            list->SelectRows(marked);
        list->RemoveEntries(std::move(gone));
    }
    if (job.UsedTrash()) {
        QString failures;
        for (const TDeleteEntry &entry : results)
            if (entry.state == TDeleteEntry::TState::Failed)
                failures +=
                    DisplayName(entry.path) + QStringLiteral(" — ") +
                    (entry.errorNumber ? SystemErrorText(entry.errorNumber) : entry.reason) +
                    QLatin1Char('\r');
        // One box for all that stayed, so a large selection does not bring a box per entry.
        if (!failures.isEmpty())
            Dialogs().MessageBox(QStringLiteral("Не удалось удалить:\r\r") + failures,
                                 QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    // A share says why it refused.
    QStringList failures;
    for (const TDeleteEntry &entry : results)
        if (entry.state == TDeleteEntry::TState::Failed)
            failures.append(entry.reason);
    if (!failures.isEmpty())
        Dialogs().ErrorBox(failures.join(QLatin1Char('\r')));
}

} // namespace

void DeletePaneSelection(const TPaneSelection &selection, bool forGood)
{
    TPane &pane = selection.Pane();
    // The parent entry is never deleted, so the question does not name it.
    QString names;
    for (const QString &name : selection.Names())
        names += DisplayName(name) + QLatin1Char('\r');
    if (names.isEmpty()) {
        for (const int index : pane.Selection())
            if (pane.Model()->Entry(index).IsParent())
                pane.LV()->SetSelected(index, false);
        return;
    }
    const QString folder = pane.Folder();
    const std::unique_ptr<TFolderSystem> system = FolderSystemFor(folder);
    if (!system->HoldsFiles(folder)) {
        // A host's list holds its shares, which are not ours to delete.
        Dialogs().MessageBox(QStringLiteral("Общие папки компьютера не удаляются."),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    // A delete that passes the trash by says so: nothing brings those entries back.
    forGood = forGood || !system->HasTrash();
    const QString question = forGood && system->HasTrash()
                                 ? QStringLiteral("Подтверждаете безвозвратное удаление?")
                                 : QStringLiteral("Подтверждаете удаление файлов?");
    if (Dialogs().MessageBox((forGood && system->HasTrash()
                                  ? QStringLiteral("удалить безвозвратно, минуя корзину:\r\r")
                                  : QStringLiteral("удаляемые файлы:\r\r")) +
                                 names,
                             question, Mb::YesNo) != Mb::IdYes)
        return;
    TPaneView *list = pane.LV();
    TPaneModel *model = pane.Model();
    std::vector<TDeleteEntry> entries;
    std::vector<TDoomedRow> rows;
    for (const TPaneSelection::TRow &row : selection.Rows()) {
        const int index = row.index;
        if (index < 0 || index >= model->Count())
            continue;
        const TPaneEntry &entry = model->Entry(index);
        // The parent entry names the folder above; it is never handed to the trash.
        if (entry.IsParent()) {
            list->SetSelected(index, false);
            continue;
        }
        TDeleteEntry doomed;
        doomed.path = folder + row.name;
        doomed.clearFirst = (entry.attrs & (faSystem | faReadOnly)) != 0;
        entries.push_back(std::move(doomed));
        rows.push_back({index, row.name});
    }
    if (entries.empty())
        return;
    // A share has no trash: its delete is for good, and its window has a name of its own.
    auto *window = new TJobWindow(list,
                                  system->HasTrash() ? QStringLiteral("DeleteProgress")
                                                     : QStringLiteral("ShareDeleteProgress"),
                                  QStringLiteral("Удаление..."));
    auto *job = new TDeleteJob(std::move(entries), window);
    if (forGood)
        job->DeleteForGood();
    auto *tick = new QTimer(window);
    QObject::connect(tick, &QTimer::timeout, window, [window, job] {
        window->SetText(QStringLiteral("Удалено объектов: %1").arg(job->DeletedCount()));
    });
    QObject::connect(window, &QProgressDialog::canceled, job, &TDeleteJob::Cancel);
    QPointer<TPane> owner(&pane);
    GuardedConnect(job, &TDeleteJob::Finished, window, [window, job, owner, folder, rows] {
        window->Done();
        if (owner)
            DeleteEnded(*owner, folder, rows, *job);
    });
    tick->start(200);
    job->Start();
}

void EditPaneAttributes(const TPaneSelection &selection, TAttribFrm &form)
{
    TPane &pane = selection.Pane();
    const QString folder = selection.Folder();
    TPaneView *list = pane.LV();
    // The window runs an event loop in which the pane may change; the selection is a copy.
    for (const auto &[index, name] : selection.Rows()) {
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
        if (index < list->Count() && pane.Folder() == folder && list->Caption(index) == name)
            pane.Model()->SetAttributes(index, form.WrittenAttrs);
    }
}
