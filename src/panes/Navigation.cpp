#include "app/TMainForm.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"

#include <QLineEdit>

void TMainForm::LeftLVDblClick(TPaneView *) {}
void TMainForm::LUpBtnClick() {}
void TMainForm::RBtnUpClick() {}
void TMainForm::LPathKeyDown(int) {}
void TMainForm::RPathKeyDown(int) {}
void TMainForm::LMaskKeyDown(int) {}
void TMainForm::RMaskKeyDown(int) {}
void TMainForm::RefreshBtnClick() {}

void TMainForm::LeftLVKeyDown(int key, Qt::KeyboardModifiers)
{
    switch (key) {
    case Qt::Key_Delete:
        DelBtnClick();
        break;
    case Qt::Key_F1:
        N28Click();
        break;
    case Qt::Key_F5:
        CopyBtnClick();
        break;
    default:
        break;
    }
}

void TMainForm::RightLVKeyDown(int key, Qt::KeyboardModifiers shift)
{
    LeftLVKeyDown(key, shift);
}

void TMainForm::LeftLVKeyUp(int, Qt::KeyboardModifiers) {}
void TMainForm::LeftLVClick() {}

void TMainForm::LeftLVEdited(int item, QString &S)
{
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
