#include "archive/ArchivePaths.h"
#include "components/TMyList.h"
#include "folders/Folders.h"
#include "panes/PaneNavigation.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

#include <QDir>
#include <QLineEdit>

#include <cerrno>
#include <sys/stat.h>

namespace {

// A link whose target is gone (or a loop of links): following it finds nothing.
bool NamesNothing(const QString &link)
{
    struct stat st
    {
    };
    return ::stat(NativeName(link).constData(), &st) != 0 &&
           (errno == ENOENT || errno == ENOTDIR || errno == ELOOP);
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsFolder(const QString &path)
{
    return !path.isEmpty() && NativeIsDir(path);
}

} // namespace

void TPane::LVDblClick()
{
    const int index = m_list->FocusedEntry();
    if (index < 0)
        return;
    if (m_model->Entry(index).IsParent()) {
        UpBtnClick();
        return;
    }
    if (PathReadByJob(m_folder)) {
        // Such a folder's entries are known from the listing, never asked again here; the
        // desktop opens a share's file by its URL.
        const QString path = m_folder + m_list->Caption(index);
        if (m_model->Entry(index).IsFolder())
            GetFileList(path + QLatin1Char('/'), m_mask->text());
        else if (PathInArchive(m_folder))
            emit OpenEntryRequested(path);
        else
            Shell().Open(path);
        return;
    }
    if (!IsFolder(m_folder))
        return;
    const QString path = m_folder + m_list->Caption(index);
    if (NativeIsFile(path)) {
        // The desktop takes a file as a URL of valid text; another name would open another file.
        if (RefusedByDesktop(path))
            return;
        // Documents that are zip files inside (.docx, .jar) have no archive extension.
        if (HasArchiveExtension(path)) {
            OpenAsArchive(path, true);
            return;
        }
        // Whether the desktop managed to open it is not ours to report.
        OpenChosenEntry(path);
        return;
    }
    // A folder that cannot be read (or whose path is too long) is told by the listing.
    if (m_model->Entry(index).IsFolder() || NativeIsDir(path)) {
        GetFileList(path, m_mask->text());
        return;
    }
    if (NativeIsLink(path) && NamesNothing(path))
        Dialogs().MessageBox(QStringLiteral("Ссылка указывает на несуществующий объект:\r") +
                                 DisplayName(path),
                             QStringLiteral("Tavrix"), Mb::Ok);
}

void TPane::OpenAsArchive(const QString &path, bool desktopIfNot)
{
    // Taken by the job the listing starts.
    m_openIfNoArchive = desktopIfNot ? path : QString();
    GetFileList(path + QLatin1Char('/'), m_mask->text());
    m_openIfNoArchive.clear();
}

void TPane::OpenCurrentAsArchive()
{
    const int index = m_list->FocusedEntry();
    if (index < 0 || m_model->Entry(index).IsFolder() || PathMayWait(m_folder))
        return;
    const QString path = m_folder + m_list->Caption(index);
    // An archive inside an archive is read once copied out.
    if (PathInArchive(m_folder) || !NativeIsFile(path))
        return;
    // Any file libarchive reads: its listing says so when it is none.
    KeepAsArchive(path);
    if (!SplitArchivePath(path + QLatin1Char('/'))) {
        Dialogs().ErrorBox(QStringLiteral("Не открывается как архив: ") + DisplayName(path));
        return;
    }
    OpenAsArchive(path, false);
}

void TPane::UpBtnClick()
{
    if (m_folder.isEmpty())
        return;
    if (PathReadByJob(m_folder)) {
        // Up ends at the top of the system (a share's host list), which has nothing above.
        const QString up = FolderSystemFor(m_folder)->Parent(m_folder);
        if (!up.isEmpty())
            GetFileList(up, m_mask->text());
        return;
    }
    // From a folder that was removed meanwhile, up is the nearest folder above that still is.
    QString up = m_folder;
    do {
        const QString next = CutAfterPreviousSlash(up);
        if (next == up)
            return;
        up = next;
    } while (!IsFolder(up));
    GetFileList(up, m_mask->text());
}

void TPane::PathKeyDown(int key)
{
    if (IsEnter(key))
        GetFileList(ExpandHome(m_path->text(), QDir::homePath()), m_mask->text());
}

void TPane::MaskKeyDown(int key)
{
    PathKeyDown(key);
}

void TPane::LVKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const TPaneKey command = PaneKeyCommand(key, modifiers);
    switch (command) {
    case TPaneKey::GoUp:
        UpBtnClick();
        break;
    case TPaneKey::Open:
        LVDblClick();
        break;
    case TPaneKey::EditLabel:
        if (m_list->FocusedEntry() >= 0)
            m_list->EditLabel(m_list->FocusedEntry());
        break;
    case TPaneKey::None:
        break;
    default:
        emit Command(command);
        break;
    }
}

void TPane::LVEdited(int item, QString &S)
{
    // The row keeps its name until the rename command has renamed the entry, with its checks
    // and its message when it cannot.
    const QString wanted = S;
    S = m_list->Caption(item);
    if (wanted != S)
        emit RenameRequested(item, S, wanted);
}

bool GetSelFN(TPane &left, TPane &right, TMyList &SelList, TPane *&List, QString &Names)
{
    if (left.LV()->SelCount() == 0 && right.LV()->SelCount() == 0)
        return false;
    SelList.Items().Clear();
    Names.clear();
    for (TPane *pane : {&left, &right}) {
        TPaneView *list = pane->LV();
        if (!list->hasFocus() || list->SelCount() == 0)
            continue;
        for (const int index : list->SelectedIndexes()) {
            TMyListItem *record = SelList.Items().Add();
            record->Caption = list->Caption(index);
            record->imageIndex = index;
            Names += record->Caption + QLatin1Char('\r');
        }
        List = pane;
        return true;
    }
    return false;
}
