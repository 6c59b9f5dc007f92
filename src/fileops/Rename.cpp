#include "components/TOpenFolder.h"
#include "fileops/EntryOps.h"
#include "fileops/PaneCommands.h"
#include "fileops/TCopier.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "smb/SmbFolderReader.h"
#include "smb/TSmbClient.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include <sys/stat.h>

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
    if (answer.isEmpty() || answer == oldName)
        return;
    const QString folder = pane.Folder();
    const QString oldPath = folder + oldName;
    // The parent entry is no entry of this folder, and a name with "/" would move the entry
    // elsewhere: both fail like any refused rename.
    const bool share = IsSmbPath(folder);
    if (share && !pane.Model()->Entry(index).IsParent() && IsPlainName(answer)) {
        // A share says why it refused; the user hears it.
        const QString error =
            SmbCallAside([&](TSmbClient &smb) { smb.Rename(oldPath, folder + answer); });
        if (!error.isEmpty()) {
            Dialogs().ErrorBox(error);
            return;
        }
    } else if (pane.Model()->Entry(index).IsParent() || !IsPlainName(answer) ||
               !RenameEntry(oldPath, folder + answer)) {
        Dialogs().MessageBox(QStringLiteral("Не удалось переименовать файл!\r") +
                                 DisplayName(oldPath),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    pane.Model()->SetCaption(index, answer);
}

void NewFolderIn(TPane &pane)
{
    // The folder the pane lists, not a path typed into the box and never confirmed.
    const QString listed = pane.Folder();
    const bool share = IsSmbPath(listed);
    if (listed.isEmpty() || (!share && !NativeIsDir(listed)))
        return;
    QString answer;
    if (!Dialogs().InputQuery(QStringLiteral("Введите наименование папки!"), QString(), answer) ||
        answer.isEmpty())
        return;
    // A name with "/" would create nested folders or one somewhere else.
    if (!IsPlainName(answer))
        return;
    const QString folder = WithSlash(listed) + answer;
    if (share) {
        const QString error = SmbCallAside([&](TSmbClient &smb) { smb.MakeFolder(folder); });
        if (!error.isEmpty()) {
            Dialogs().ErrorBox(error);
            return;
        }
        pane.GetFileList(WithSlash(folder), QString());
        return;
    }
    if (NativeIsDir(folder))
        return;
    // By the bytes: the listed folder's name need not be UTF-8.
    if (::mkdir(NativeName(folder).constData(), 0777) != 0)
        return;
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
    copier.CopyFileDir(source, dest);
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
