#include "app/TMainForm.h"
#include "components/TEventHook.h"
#include "panes/PaneNavigation.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace {

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void GoUp(TMainForm &form, TPaneView *list)
{
    const QString path = form.PathBox(list)->text();
    if (!IsFolder(path))
        return;
    const QString up = CutAfterPreviousSlash(path);
    if (up != path)
        form.GetFileList(up, form.MaskBox(list)->text(), list);
}

void PaneKeyDown(TMainForm &form, TPaneView *list, int key)
{
    const bool left = list == form.LeftLV;
    switch (PaneKeyCommand(key)) {
    case TPaneKey::GoUp:
        left ? form.LUpBtnClick() : form.RBtnUpClick();
        break;
    case TPaneKey::Open:
        form.LeftLVDblClick(list);
        break;
    case TPaneKey::Delete:
        form.DelBtnClick();
        break;
    case TPaneKey::Help:
        form.N28Click();
        break;
    case TPaneKey::EditLabel:
        if (list->FirstSelected() >= 0)
            list->EditLabel(list->FirstSelected());
        break;
    case TPaneKey::QuickView:
        form.FastSeeBtnClick();
        break;
    case TPaneKey::Search:
        form.SFbtnClick();
        break;
    case TPaneKey::Copy:
        form.CopyBtnClick();
        break;
    case TPaneKey::ViewAsText:
        form.ViewFileAsText(list);
        break;
    case TPaneKey::None:
        break;
    }
}

// The quick viewer follows the left pane's current file while it is shown.
void FollowInViewer(TMainForm &form)
{
    if (form.RightPC->currentIndex() != 1)
        return;
    const int index = form.LeftLV->FirstSelected();
    if (index < 0)
        return;
    const QString path = form.EntryPath(form.LeftLV, index);
    if (QFileInfo(path).isFile())
        form.ViewFile(path);
}

} // namespace

void TMainForm::ConnectNavigation()
{
    connect(LUpBtn, &QToolButton::clicked, this, [this] { Guard([this] { LUpBtnClick(); }); });
    connect(RBtnUp, &QToolButton::clicked, this, [this] { Guard([this] { RBtnUpClick(); }); });
    const std::pair<QLineEdit *, void (TMainForm::*)(int)> boxes[] = {
        {LPath, &TMainForm::LPathKeyDown},
        {RPath, &TMainForm::RPathKeyDown},
        {LMask, &TMainForm::LMaskKeyDown},
        {RMask, &TMainForm::RMaskKeyDown},
    };
    for (const auto &[box, handler] : boxes) {
        TEventHook::Install(box, [this, handler](QEvent *event) {
            if (event->type() != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent *>(event)->key();
            Guard([&] { (this->*handler)(key); });
            // Enter lists the pane and goes no further: not into the box, not to the window.
            return IsEnter(key);
        });
    }
}

void TMainForm::LeftLVDblClick(TPaneView *Sender)
{
    if (!Sender)
        return;
    const int index = Sender->FirstSelected();
    if (index < 0)
        return;
    QString path = PathBox(Sender)->text();
    if (!IsFolder(path))
        return;
    path = WithSlash(path);
    const QString caption = Sender->Caption(index);
    if (Sender->Model()->Entry(index).IsParent()) {
        GetFileList(CutAfterPreviousSlash(path), MaskBox(Sender)->text(), Sender);
        return;
    }
    path += caption;
    const QFileInfo info(path);
    if (info.isFile()) {
        // Whether the desktop managed to open it is not ours to report.
        Shell().Open(path);
        return;
    }
    if (info.isDir())
        GetFileList(path, MaskBox(Sender)->text(), Sender);
}

void TMainForm::LUpBtnClick()
{
    GoUp(*this, LeftLV);
}

void TMainForm::RBtnUpClick()
{
    GoUp(*this, RightLV);
}

void TMainForm::LPathKeyDown(int key)
{
    if (IsEnter(key))
        ListAgain(LeftLV);
}

void TMainForm::RPathKeyDown(int key)
{
    if (IsEnter(key))
        ListAgain(RightLV);
}

void TMainForm::LMaskKeyDown(int key)
{
    LPathKeyDown(key);
}

void TMainForm::RMaskKeyDown(int key)
{
    RPathKeyDown(key);
}

void TMainForm::RefreshBtnClick()
{
    // The toolbar buttons take no focus, so the focus is still where the user left it.
    if (LeftLV->hasFocus())
        ListAgain(LeftLV);
    else if (RightLV->hasFocus())
        ListAgain(RightLV);
}

void TMainForm::LeftLVKeyDown(int key, Qt::KeyboardModifiers)
{
    PaneKeyDown(*this, LeftLV, key);
}

void TMainForm::RightLVKeyDown(int key, Qt::KeyboardModifiers)
{
    PaneKeyDown(*this, RightLV, key);
}

void TMainForm::LeftLVKeyUp(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        FollowInViewer(*this);
}

void TMainForm::LeftLVClick()
{
    FollowInViewer(*this);
}

void TMainForm::LeftLVEdited(int item, QString &S)
{
    // The in-place edit never renames; renaming is its own command.
    S = LeftLV->Caption(item);
}

void TMainForm::RightLVEdited(int item, QString &S)
{
    S = RightLV->Caption(item);
}

bool TMainForm::GetSelFN(TPaneView *&List, QString &Names)
{
    if (LeftLV->SelCount() == 0 && RightLV->SelCount() == 0)
        return false;
    SelList->Items().Clear();
    Names.clear();
    for (TPaneView *list : {LeftLV, RightLV}) {
        if (!list->hasFocus() || list->SelCount() == 0)
            continue;
        for (const int index : list->SelectedIndexes()) {
            TMyListItem *record = SelList->Items().Add();
            record->Caption = list->Caption(index);
            record->imageIndex = index;
            Names += record->Caption + QLatin1Char('\r');
        }
        List = list;
        return true;
    }
    return false;
}
