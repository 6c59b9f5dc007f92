// The main window's commands: each finds the pane or the page it acts on and hands the work
// to it, to the file commands or to the system tools.
#include "app/Forms.h"
#include "app/THalves.h"
#include "app/TMainForm.h"
#include "fileops/ArchiveCommands.h"
#include "fileops/OpenCommands.h"
#include "fileops/PackCommand.h"
#include "fileops/PaneCommands.h"
#include "fileops/TCopier.h"
#include "fileops/TPropertiesFrm.h"
#include "folders/Folders.h"
#include "ftp/TFtpPage.h"
#include "panes/PaneTexts.h"
#include "panes/TDragSource.h"
#include "panes/TDriveBar.h"
#include "panes/TPane.h"
#include "panes/TPaneEntry.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneSelection.h"
#include "panes/TPaneView.h"
#include "panes/TPathHistory.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Mounts.h"
#include "platform/NativeName.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "quicklaunch/TFastRunFrm.h"
#include "search/TSearchPage.h"
#include "settings/SystemTools.h"
#include "settings/TAboutFrm.h"
#include "settings/TOptions.h"
#include "settings/TSetUpForm.h"
#include "viewer/TViewerPage.h"
#include "viewer/ViewerLogic.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

// If the focus is in neither pane's list, for example on a page shown in place of a pane, nothing
// is listed again.
void TMainForm::RefreshBtnClick()
{
    // The toolbar buttons take no focus, so the focus is still where the user left it.
    if (m_left->LV()->hasFocus())
        m_left->List();
    else if (m_right->LV()->hasFocus())
        m_right->List();
}

// Only ViewAsText, NewFolder and Terminal act on the pane passed in. Delete, DeleteForGood, Copy
// and Move find their source again through FocusedSelection, so for them the focus decides, not
// this argument. Keys without a case are ignored.
void TMainForm::PaneCommand(TPane &pane, TPaneKey key)
{
    switch (key) {
    case TPaneKey::Delete:
        DelBtnClick();
        break;
    case TPaneKey::Help:
        N28Click();
        break;
    case TPaneKey::QuickView:
        FastSeeBtnClick();
        break;
    case TPaneKey::Search:
        SFbtnClick();
        break;
    case TPaneKey::Copy:
        CopyBtnClick();
        break;
    case TPaneKey::Move:
        MoveBtnClick();
        break;
    case TPaneKey::ViewAsText:
        ViewFileAsText(pane.LV());
        break;
    case TPaneKey::NewFolder:
        NewFolderIn(pane);
        break;
    case TPaneKey::DeleteForGood:
        DeleteSelected(true);
        break;
    case TPaneKey::Terminal:
        OpenTerminalIn(pane);
        break;
    default:
        break;
    }
}

void TMainForm::LeftLVKeyUp(int key, Qt::KeyboardModifiers)
{
    // These are the keys that can move the current entry, so releasing another key doesn't load
    // the same file into the viewer again.
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End ||
        key == Qt::Key_PageUp || key == Qt::Key_PageDown)
        LeftLVClick();
}

void TMainForm::LeftLVClick()
{
    // The quick viewer follows the left pane's current file while it is shown.
    if (!m_halves->Shows(TRightPage::Viewer))
        return;
    const int index = m_left->LV()->FocusedEntry();
    // A negative index means that the list has no current entry, and the viewer keeps what it
    // shows.
    if (index < 0)
        return;
    const QString path = m_left->EntryPath(index);
    if (ViewableFile(path)) // a file on a share is asked of the share
        Viewer().ViewFile(path);
}

void TMainForm::GetDrives()
{
    // The result is dropped on purpose: the drives are read below in either case, and the call
    // only brings the watch up to date.
    m_mountWatch.Changed(); // before the query, so a mount made during it is seen next tick
    const std::vector<TDrive> drives = Drives();
    m_left->DriveBar().SetDrives(drives);
    m_right->DriveBar().SetDrives(drives);
    // Taken from the same list the two bars were given, because Timer1Timer compares against it to
    // decide whether the buttons are out of date.
    DriveLetters = DriveLettersOf(drives);
}

void TMainForm::btnCLick(QToolButton *Sender)
{
    m_left->DriveBtnClick(Sender);
}

void TMainForm::btn2CLick(QToolButton *Sender)
{
    m_right->DriveBtnClick(Sender);
}

void TMainForm::Timer1Timer()
{
    // Two tests, the cheaper one first: Drives() isn't asked while the mount table stands still. A
    // change that leaves the joined mount points equal, such as a mount that Drives() doesn't
    // list, rebuilds no buttons.
    if (m_mountWatch.Changed() && DriveLettersOf(Drives()) != DriveLetters)
        GetDrives();
}

void TMainForm::CopyBtnClick()
{
    // The order of the tests is the priority. With the FTP page on the right and a result selected
    // on the search page, the copy goes to FtpCopy, wherever the focus is.
    if (m_halves->Shows(TRightPage::Ftp)) {
        Ftp().FtpCopy();
        return;
    }
    // A search page with no selected result doesn't end the command; it falls through to the
    // panes.
    if (m_halves->Shows(TLeftPage::Search) && m_search->HasSelectedResult()) {
        m_search->SearchCopy();
        return;
    }
    const std::optional<TPaneSelection> selection = FocusedSelection(*m_left, *m_right, *SelList);
    if (!selection)
        return;
    // The target is the pane that the selection did not come from: comparing addresses gives right
    // for a selection in the left pane and left otherwise.
    CopyPaneSelection(*selection, &selection->Pane() == m_left ? *m_right : *m_left, *m_copier);
}

void TMainForm::MoveBtnClick()
{
    // Only between the two panes on screen: entries never go to a pane the user cannot see.
    if (!m_halves->Shows(TLeftPage::Files) || !m_halves->Shows(TRightPage::Files))
        return;
    const std::optional<TPaneSelection> selection = FocusedSelection(*m_left, *m_right, *SelList);
    if (!selection)
        return;
    MovePaneSelection(*selection, &selection->Pane() == m_left ? *m_right : *m_left, *m_copier);
}

void TMainForm::DelBtnClick()
{
    DeleteSelected(false);
}

// The last argument below is false only when forGood is false and DeleteBasket is ticked; the
// other three combinations delete for good.
void TMainForm::DeleteSelected(bool forGood)
{
    // The search page is asked first, and a true result means it has dealt with the delete. With
    // forGood set it isn't asked at all, and the command goes straight to the focused pane.
    if (!forGood && m_halves->Shows(TLeftPage::Search) && m_search->SearchDelete())
        return;
    // "Удалять в карзину" unticked: a delete from the panes is for good, after the question
    // that says so.
    if (const std::optional<TPaneSelection> selection =
            FocusedSelection(*m_left, *m_right, *SelList))
        DeletePaneSelection(*selection, forGood || !m_options.DeleteBasket);
}

void TMainForm::AttrBtnClick()
{
    if (const std::optional<TPaneSelection> selection =
            FocusedSelection(*m_left, *m_right, *SelList))
        EditPaneAttributes(*selection, *AttribFrm);
}

// Unlike copy, move and delete, this command and its counterpart MenuItem14Click name their pane
// outright, so the focus plays no part. The other left and right pairs below work the same way.
void TMainForm::N2Click()
{
    RenameFirstSelected(*m_left, true);
}

void TMainForm::MenuItem14Click()
{
    RenameFirstSelected(*m_right, false);
}

void TMainForm::N16Click()
{
    NewFolderIn(*m_left);
}

void TMainForm::N18Click()
{
    NewFolderIn(*m_right);
}

void TMainForm::N13Click()
{
    CopyToChosenFolder(*m_left, *OpenFolder1, *m_copier);
}

void TMainForm::MenuItem11Click()
{
    CopyToChosenFolder(*m_right, *OpenFolder1, *m_copier);
}

void TMainForm::N38Click()
{
    PathToClipboard(*m_left);
}

void TMainForm::N37Click()
{
    PathToClipboard(*m_right);
}

void TMainForm::WMDropFiles(const QStringList &Names, QPoint Point, bool move)
{
    // A list on a hidden page keeps its geometry, so the position alone could match a pane that
    // isn't on screen; shown rules that out. For a list at (10, 80) sized 300 by 400, the point
    // (309, 479) is inside and (310, 100) is not.
    auto dropOnPane = [&](TPane &pane, bool shown) {
        TPaneView *list = pane.LV();
        if (!shown || !QRect(list->mapTo(this, QPoint(0, 0)), list->size()).contains(Point))
            return;
        // The hit test uses the window's coordinates, but the drop position is handed on in those
        // of the viewport, the area that holds the entries.
        DropOnPane(pane, Names, list->viewport()->mapFrom(this, Point), *m_copier, move);
    };
    dropOnPane(*m_left, m_halves->Shows(TLeftPage::Files));
    // The FTP page gets Point as it came, in the window's coordinates, and isn't told about move.
    if (m_halves->Shows(TRightPage::Ftp))
        Ftp().FtpDrop(Names, Point);
    else
        dropOnPane(*m_right, m_halves->Shows(TRightPage::Files));
}

void TMainForm::N8Click()
{
    OpenSelectedEntry(*m_left);
}

void TMainForm::MenuItem2Click()
{
    OpenSelectedEntry(*m_right);
}

void TMainForm::N10Click()
{
    ChooseOpenWithProgram(*m_openWith, 0);
}

void TMainForm::MenuItem4Click()
{
    ChooseOpenWithProgram(*m_openWith, 1);
}

void TMainForm::N7Click()
{
    OpenListedFolder(*m_left);
}

void TMainForm::MenuItem9Click()
{
    OpenListedFolder(*m_right);
}

void TMainForm::PopupMenu1Popup()
{
    UpdateOpenRight(*m_left, OpenRmenu);
}

void TMainForm::OpenRmenuClick()
{
    OpenRight(*m_left, *m_right);
}

void TMainForm::N20Click()
{
    ShowSelectedProperties(*m_left, this);
}

void TMainForm::N19Click()
{
    ShowSelectedProperties(*m_right, this);
}

void TMainForm::ZIP1Click()
{
    ArchiveSelection(TPaneSelection::Of(*m_left));
}

void TMainForm::ZIP3Click()
{
    ArchiveSelection(TPaneSelection::Of(*m_right));
}

void TMainForm::ExecBtnClick()
{
    RunCompanion();
}

void TMainForm::ContrBtnClick()
{
    StartTool(ControlPanelTools());
}

void TMainForm::DeskBtnClick()
{
    StartTool(DisplayTools());
}

void TMainForm::RegBtnClick()
{
    StartTool(RegistryTools());
}

void TMainForm::AboutBtnClick()
{
    PopupAtPointer(PopupMenu4);
}

void TMainForm::N28Click()
{
    OpenHelp();
}

void TMainForm::N30Click()
{
    ShowAbout(this);
}

void TMainForm::PackMenu1Click()
{
    PackSelection(TPaneSelection::Of(*m_left), this);
}

void TMainForm::PackMenu2Click()
{
    PackSelection(TPaneSelection::Of(*m_right), this);
}

void TMainForm::SFbtnClick()
{
    m_halves->Show(TLeftPage::Search);
    m_search->SFbtnClick();
}

void TMainForm::NetSearchClick()
{
    // A toggle between Scan and Files. From the search page the first press shows Scan and the
    // second shows Files, not the search page again.
    m_halves->Show(m_halves->Shows(TLeftPage::Scan) ? TLeftPage::Files : TLeftPage::Scan);
}

void TMainForm::ftpbtnClick()
{
    m_halves->Show(TRightPage::Ftp);
}

// The quick viewer's commands as the main window's other parts call them: the window gathers
// what its lists show and hands it to the viewer page.
namespace {

// No value means no current entry, which callers can tell apart from an entry with an empty
// caption.
std::optional<QString> SelectedCaption(const TPane &pane)
{
    const int index = pane.LV()->FocusedEntry();
    if (index < 0)
        return std::nullopt;
    return pane.LV()->Caption(index);
}

} // namespace

void TMainForm::FastSeeBtnClick()
{
    TFastSeeInput in;
    // Paths are built on the folder each pane lists, as the other pane commands do.
    in.rightFocused = m_right->LV()->hasFocus();
    in.rightCaption = SelectedCaption(*m_right);
    in.rightFolder = m_right->Folder();
    in.viewerShowing = m_halves->Shows(TRightPage::Viewer);
    in.leftPage = m_halves->Left();
    in.leftCaption = SelectedCaption(*m_left);
    in.leftFolder = m_left->Folder();
    in.searchCaption = m_search->SelectedCaption();
    in.searchFolder = m_search->SelectedFolder();
    // A file inside an archive is viewed through a copy of it.
    TPane &pane = in.rightFocused ? *m_right : *m_left;
    // When the right list lacks the focus, the left pane is taken, even if its list isn't focused
    // either. The caption and the index must come from the same pane.
    const std::optional<QString> &caption = in.rightFocused ? in.rightCaption : in.leftCaption;
    const int index = pane.LV()->FocusedEntry();
    // The index is tested before Entry() uses it. The left pane counts only while its page is
    // showing, and folders are not copied out; those cases go to the ordinary call at the end.
    if (PathInArchive(pane.Folder()) && caption && index >= 0 &&
        (in.rightFocused || in.leftPage == TLeftPage::Files) &&
        !pane.Model()->Entry(index).IsFolder()) {
        const bool right = in.rightFocused;
        // The input and the side are captured by value, so the callback doesn't depend on this
        // function's locals or on where the focus is by then.
        CopyArchiveEntryOut(pane.Folder() + *caption, this, [this, in, right](const QString &copy) {
            // Only the folder is replaced and the caption stays. A copy at /tmp/x/a.txt gives the
            // folder /tmp/x/, with the closing slash needed because folder and caption are joined
            // directly.
            TFastSeeInput out = in;
            (right ? out.rightFolder : out.leftFolder) = QFileInfo(copy).path() + QLatin1Char('/');
            Viewer().ViewCopy(out, copy);
        });
        return;
    }
    Viewer().FastSeeBtnClick(in);
}

void TMainForm::ViewFileAsText(TPaneView *list)
{
    // The list is matched to its pane because EntryPath belongs to the pane. A list of neither
    // pane gives null, and nothing is viewed.
    TPane *pane = list == m_left->LV() ? m_left : list == m_right->LV() ? m_right : nullptr;
    if (!pane)
        return;
    const int index = list->FocusedEntry();
    if (index >= 0)
        Viewer().ViewFileAsText(pane->EntryPath(index));
}

void TMainForm::N27Click()
{
    // The bar has to be set first, since exec() returns only when the dialog closes.
    FastRunFrm->SetBar(m_fastRun);
    FastRunFrm->exec();
}

void TMainForm::SetupBtnClick()
{
    Guard([this] {
        // Cancelling leaves before the options or the history are touched.
        if (SetUpForm->Execute(m_history->HistPaths()) != QDialog::Accepted)
            return;
        // A failed write of Tavrix.ini ends the apply here: the history stays as it was.
        SetUpForm->Apply();
        // The history is rebuilt from the paths the dialog kept. Without the clear, paths removed
        // there would stay, and SaveHist has to come last to write the finished list.
        m_history->HistList()->clear();
        for (const QString &path : SetUpForm->SavedPaths())
            m_history->AddHistItem(path);
        m_history->SaveHist();
    });
}
