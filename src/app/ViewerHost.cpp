// The quick viewer's commands as the main window's other parts call them: the window gathers
// what its lists show and hands it to the viewer page.
#include "app/TMainForm.h"
#include "fileops/ArchiveCommands.h"
#include "folders/Folders.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "search/TSearchPage.h"
#include "viewer/TViewerPage.h"

#include <QFileInfo>
#include <QTabWidget>

namespace {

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
    in.viewerShowing = RightPC->currentIndex() == 1;
    in.leftPage = LeftPC->currentIndex();
    in.leftCaption = SelectedCaption(*m_left);
    in.leftFolder = m_left->Folder();
    in.searchCaption = m_search->SelectedCaption();
    in.searchFolder = m_search->SelectedFolder();
    // A file inside an archive is viewed through a copy of it.
    TPane &pane = in.rightFocused ? *m_right : *m_left;
    const std::optional<QString> &caption = in.rightFocused ? in.rightCaption : in.leftCaption;
    const int index = pane.LV()->FocusedEntry();
    if (PathInArchive(pane.Folder()) && caption && index >= 0 &&
        (in.rightFocused || in.leftPage == 0) && !pane.Model()->Entry(index).IsFolder()) {
        const bool right = in.rightFocused;
        CopyArchiveEntryOut(pane.Folder() + *caption, this, [this, in, right](const QString &copy) {
            TFastSeeInput out = in;
            (right ? out.rightFolder : out.leftFolder) = QFileInfo(copy).path() + QLatin1Char('/');
            m_viewer->FastSeeBtnClick(out);
        });
        return;
    }
    m_viewer->FastSeeBtnClick(in);
}

void TMainForm::ViewFileAsText(TPaneView *list)
{
    TPane *pane = list == m_left->LV() ? m_left : list == m_right->LV() ? m_right : nullptr;
    if (!pane)
        return;
    const int index = list->FocusedEntry();
    if (index >= 0)
        m_viewer->ViewFileAsText(pane->EntryPath(index));
}

void TMainForm::ViewFile(const QString &fileName)
{
    m_viewer->ViewFile(fileName);
}
