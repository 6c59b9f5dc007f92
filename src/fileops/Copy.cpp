#include "archive/TArchiveFolder.h"
#include "components/TMyList.h"
#include "fileops/ArchiveCommands.h"
#include "fileops/CopySources.h"
#include "fileops/PaneCommands.h"
#include "fileops/ShellFileOp.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "folders/Folders.h"
#include "panes/PaneTexts.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Mounts.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "settings/TOptions.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

TCopier::TCopier(QWidget *owner, const TOptions &options)
    : m_owner(owner)
    , m_options(options)
{}

TCopier::~TCopier() = default;

TCopyForm *TCopier::Form()
{
    if (!m_form)
        m_form = new TCopyForm(m_owner);
    return m_form;
}

namespace {
// Entries out of an archive: what the archive records for them must fit in the target's free
// space, or nothing is written (a bomb would fill the disk before its lie showed). False, with
// the message told, when it does not fit.
bool RoomToExtract(const QStringList &sources, const QString &dest)
{
    std::int64_t needed = 0;
    for (const QString &source : sources) {
        if (!PathInArchive(source))
            continue;
        try {
            needed += TArchiveFolder().RecordedSize(source);
        } catch (const EFolderError &) {
            return true; // the copy itself tells why the archive cannot be read
        }
    }
    double total = 0, free = 0;
    if (needed == 0 || PathMayWait(dest) || !DiskSpace(dest, total, free) || double(needed) <= free)
        return true;
    const auto [neededText, freeText] = DiskSpaceText(double(needed), free);
    Dialogs().ErrorBox(QStringLiteral("Не хватит места: извлечь нужно %1, свободно %2 в %3")
                           .arg(neededText, freeText, DisplayName(dest)));
    return false;
}
} // namespace

bool TCopier::CopyFileDir(const QString &Source,
                          const QString &Dest,
                          std::function<void(bool)> done)
{
    // A share folder is checked by the copy itself, off the window's thread.
    if (Dest.isEmpty() || (!PathMayWait(Dest) && !NativeIsDir(Dest)))
        return false;
    const QStringList sources =
        Source.contains(QChar(0)) ? SourceListNames(Source) : QStringList{Source};
    // Out of an archive in its own order: each step back would read it again from its start.
    QString list = Source;
    if (sources.size() > 1 && std::all_of(sources.cbegin(), sources.cend(), PathInArchive)) {
        QStringList ordered = sources;
        try {
            TArchiveFolder archive;
            std::stable_sort(ordered.begin(), ordered.end(),
                             [&archive](const QString &a, const QString &b) {
                                 return archive.Position(a) < archive.Position(b);
                             });
            list = MakeSourceList(ordered);
        } catch (const EFolderError &) {
            // The copy itself tells why the archive cannot be read.
        }
    }
    if (!RoomToExtract(sources, Dest))
        return false;
    if (m_options.CopywithOS)
        return ShellFileOp(m_owner, FO_COPY, list, Dest, false, std::move(done));
    const bool ok = MyCopy(list, Dest);
    if (done)
        done(ok);
    return ok;
}

bool TCopier::MyCopy(const QString &Source, const QString &Dest)
{
    TCopyForm *form = Form();
    form->Dest = Dest;
    if (!Source.contains(QChar(0))) {
        form->Source = Source;
        form->StartTimer->start();
        return form->exec() == TCopyForm::mrOk;
    }
    // Each source has its own window; one that fails does not stop the next, a stop ends the
    // whole command as the system's copy does.
    for (const QString &name : SourceListNames(Source)) {
        form->Source = name;
        form->StartTimer->start();
        if (form->exec() == TCopyForm::mrCancel)
            break;
    }
    return true;
}

void CopyPaneSelection(TPane &from, TPane &to, const TMyList &SelList, TCopier &copier)
{
    const QString target = to.Folder();
    if (!PathMayWait(target) && !NativeIsDir(target))
        return;
    const QString folder = from.Folder();
    // The parent entry names no file of this folder; copying it would only fail.
    QStringList sources;
    QString shown;
    for (int i = 0; i < SelList.Items().Count(); ++i) {
        const TMyListItem *record = SelList.Items()[i];
        if (from.Model()->Entry(record->imageIndex).IsParent())
            continue;
        const QString &name = record->Caption;
        sources.append(folder + name);
        shown += DisplayName(name) + QLatin1Char('\r');
    }
    if (sources.isEmpty())
        return;
    const QString text = QStringLiteral("копируемые файлы:\r\r") + shown + QStringLiteral("\r") +
                         QStringLiteral("куда:") + QStringLiteral("\r") + DisplayName(target);
    if (Dialogs().MessageBox(text, QStringLiteral("Подтверждаете копирование?"), Mb::YesNo) !=
        Mb::IdYes)
        return;
    // The receiving pane is listed again when the copy has ended.
    QPointer<TPane> receiver(&to);
    WithArchivePassword(sources, &to, [&copier, sources, target, receiver] {
        copier.CopyFileDir(MakeSourceList(sources), target, [receiver](bool ok) {
            if (ok && receiver)
                receiver->List();
        });
    });
}

void DropOnPane(
    TPane &pane, const QStringList &Names, QPoint viewportPos, TCopier &copier, bool move)
{
    TPaneView *list = pane.LV();
    const QModelIndex under = list->indexAt(viewportPos);
    QString target = pane.Folder();
    if (under.isValid())
        target += list->Caption(under.row());
    const bool share = PathMayWait(target);
    if (!share && !NativeIsDir(target))
        return;
    // On a share the copy's own replace question stands for the local check of names; so it
    // does for entries of an archive, which no local check finds.
    QStringList accepted, local;
    for (const QString &name : Names)
        (PathInArchive(name) ? accepted : local).append(name);
    if (share) {
        for (const QString &name : local)
            if (NativeExists(name))
                accepted.append(name);
    } else {
        accepted += AcceptDroppedNames(local, WithSlash(target));
    }
    if (accepted.isEmpty())
        return;
    QString text =
        move ? QStringLiteral("Переместить файлы:\r") : QStringLiteral("Копировать файлы:\r");
    for (const QString &name : accepted)
        text += DisplayName(name) + QStringLiteral("\r\n");
    text += QStringLiteral("\r") + QStringLiteral("в папку: ") + DisplayName(target) +
            QStringLiteral("?");
    if (Dialogs().MessageBox(text, QStringLiteral("Внимание!!"), Mb::YesNo) != Mb::IdYes)
        return;
    QPointer<TPane> receiver(&pane);
    if (move) {
        // Whatever went, also after a stop or a failure, left its place.
        copier.MoveFileDir(MakeSourceList(accepted), target, [receiver](bool) {
            if (receiver)
                receiver->GetFileList(receiver->Folder(), QString());
        });
        return;
    }
    WithArchivePassword(accepted, &pane, [&copier, accepted, target, receiver] {
        copier.CopyFileDir(MakeSourceList(accepted), target, [receiver](bool ok) {
            if (ok && receiver)
                receiver->GetFileList(receiver->Folder(), QString());
        });
    });
}
