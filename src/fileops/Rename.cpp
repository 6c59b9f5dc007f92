#include "components/TJobWindow.h"
#include "components/TOpenFolder.h"
#include "fileops/ArchiveCommands.h"
#include "fileops/Archiver.h"
#include "fileops/PaneCommands.h"
#include "fileops/TCopier.h"
#include "folders/Folders.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

#include <cerrno>
#include <memory>

void RenameFirstSelected(TPane &pane, bool offerOldName)
{
    TPaneView *list = pane.LV();
    const int index = list->FirstSelected();
    if (index < 0)
        return;
    const QString oldName = list->Caption(index);
    QString answer = offerOldName ? oldName : QString();
    // The offered name keeps its bytes, so a name edited in part keeps the rest of them.
    if (!Dialogs().InputQuery(DisplayName(oldName), QStringLiteral("Введите новое наименование"),
                              answer))
        return;
    RenameRow(pane, index, oldName, answer);
}

void RenameRow(TPane &pane, int index, const QString &oldName, const QString &answer)
{
    TPaneView *list = pane.LV();
    if (answer.isEmpty() || answer == oldName)
        return;
    // The row may have gone or changed since the name was asked for.
    if (index < 0 || index >= list->Count() || list->Caption(index) != oldName)
        return;
    const QString folder = pane.Folder();
    const QString oldPath = folder + oldName;
    const QString newPath = folder + answer;
    const std::unique_ptr<TFolderSystem> system = FolderSystemFor(folder);
    // The parent entry is no entry of this folder, and a name with "/" would move the entry
    // elsewhere: both fail like any refused rename.
    const bool refused = pane.Model()->Entry(index).IsParent() || !IsPlainName(answer);
    if (system->MayWait() && !refused) {
        // The window goes on meanwhile; the row takes the new name if the pane still shows it.
        QPointer<TPane> owner(&pane);
        RunFolderJob(
            list, folder, QStringLiteral("Переименование..."),
            [oldPath, newPath](TFolderSystem &folders, const std::atomic<bool> &) {
                folders.Rename(oldPath, newPath);
            },
            [owner, folder, index, oldName, answer](const TFolderJob &job) {
                if (job.WasCancelled())
                    return;
                // A share says why it refused; the user hears it.
                if (!job.Error().isEmpty()) {
                    Dialogs().ErrorBox(job.Error());
                    return;
                }
                if (!owner || owner->Folder() != folder)
                    return;
                TPaneView *view = owner->LV();
                int row = index < view->Count() && view->Caption(index) == oldName ? index : -1;
                for (int r = 0; row < 0 && r < view->Count(); ++r)
                    if (view->Caption(r) == oldName)
                        row = r;
                if (row >= 0)
                    owner->Model()->SetCaption(row, answer);
            });
        return;
    }
    bool renamed = false;
    // Why it failed, under the path: the user cannot tell a taken name from a refusal otherwise.
    QString reason;
    if (!pane.Model()->Entry(index).IsParent() && refused) {
        reason = QStringLiteral("Недопустимое имя: ") + DisplayName(answer);
    } else if (!refused) {
        try {
            system->Rename(oldPath, newPath);
            renamed = true;
        } catch (const EFolderError &e) {
            reason = e.ErrorNumber() == EEXIST
                         ? QStringLiteral("Файл с таким именем уже существует")
                         : SystemErrorText(e.ErrorNumber());
        } catch (const ETavrixError &e) {
            reason = e.Message();
        }
    }
    if (!renamed) {
        Dialogs().MessageBox(QStringLiteral("Не удалось переименовать файл!\r") +
                                 DisplayName(oldPath) +
                                 (reason.isEmpty() ? QString() : QStringLiteral("\r") + reason),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    pane.Model()->SetCaption(index, answer);
}

void NewFolderIn(TPane &pane)
{
    // The folder the pane lists, not a path typed into the box and never confirmed.
    const QString listed = pane.Folder();
    if (listed.isEmpty())
        return;
    const std::unique_ptr<TFolderSystem> system = FolderSystemFor(listed);
    if (!system->HoldsFiles(listed))
        return;
    if (!system->MayWait()) {
        std::optional<TFolderEntry> here;
        try {
            here = system->Stat(listed);
        } catch (const ETavrixError &) {
        }
        if (!here || !(here->IsFolder() || here->linkToFolder))
            return;
    }
    QString answer;
    if (!Dialogs().InputQuery(QStringLiteral("Введите наименование папки!"), QString(), answer) ||
        answer.isEmpty())
        return;
    // A name with "/" would create nested folders or one somewhere else.
    if (!IsPlainName(answer))
        return;
    const QString folder = WithSlash(listed) + answer;
    if (system->MayWait()) {
        QPointer<TPane> owner(&pane);
        RunFolderJob(
            pane.LV(), folder, QStringLiteral("Создание папки..."),
            [folder](TFolderSystem &folders, const std::atomic<bool> &) {
                folders.MakeFolder(folder);
            },
            [owner, listed, folder](const TFolderJob &job) {
                if (job.WasCancelled())
                    return;
                if (!job.Error().isEmpty()) {
                    Dialogs().ErrorBox(job.Error());
                    return;
                }
                // Into the new folder, unless the user went elsewhere meanwhile.
                if (owner && owner->Folder() == listed)
                    owner->GetFileList(WithSlash(folder), QString());
            });
        return;
    }
    // An entry of that name, or a refusal: nothing to show.
    try {
        system->MakeFolder(folder);
    } catch (const ETavrixError &) {
        return;
    }
    pane.GetFileList(folder, QString());
}

void CopyToChosenFolder(TPane &pane, TOpenFolder &picker, TCopier &copier)
{
    const int index = pane.LV()->FirstSelected();
    if (index < 0)
        return;
    // The parent entry names no entry of this folder: there is nothing to copy.
    if (pane.Model()->Entry(index).IsParent())
        return;
    const QString source = pane.EntryPath(index);
    if (!picker.SelectFolder(QStringLiteral("Выбери директорию"), QString()))
        return;
    // A virtual item of the picker gives a name that is no folder; a relative one would be
    // looked up in the program's current folder.
    const QString dest = picker.Folder;
    if (!QDir::isAbsolutePath(dest))
        return;
    // An encrypted entry of an archive needs its password first, as for F5.
    WithArchivePassword({source}, pane.LV(),
                        [&copier, source, dest] { copier.CopyFileDir(source, dest); });
}

void OpenTerminalIn(const TPane &pane)
{
    const QString folder = pane.Folder();
    // A terminal's shell works in local folders only.
    if (folder.isEmpty() || PathMayWait(folder) || !NativeIsDir(folder) ||
        RefusedByDesktop(folder, true))
        return;
    const TTerminal terminal = FindTerminal();
    if (terminal.program.isEmpty()) {
        Dialogs().MessageBox(QStringLiteral("Не найдена программа терминала."),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    Shell().Start(terminal.program, {}, folder);
}

void PathToClipboard(const TPane &pane)
{
    const int index = pane.LV()->FirstSelected();
    if (index < 0)
        return;
    const QString path = pane.EntryPath(index);
    // The clipboard holds text: the path pasted elsewhere would name the look-alike.
    if (HasForeignBytes(path)) {
        Dialogs().MessageBox(QStringLiteral("Имя файла не в кодировке UTF-8, скопировать путь "
                                            "как текст нельзя:\r") +
                                 DisplayName(path),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    QGuiApplication::clipboard()->setText(path);
}
