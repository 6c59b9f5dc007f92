#include "app/TMainForm.h"
#include "panes/TDragSource.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"

#include <QLineEdit>

#include <cstdlib>

namespace {
constexpr int kDragDistance = 10;

void DragFromPane(TMainForm &form,
                  TPaneView *list,
                  Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers shift,
                  QPoint start,
                  QPoint pos)
{
    if (buttons != Qt::LeftButton && buttons != Qt::RightButton)
        return;
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    if (std::abs(pos.x() - start.x()) < kDragDistance &&
        std::abs(pos.y() - start.y()) < kDragDistance)
        return;
    QStringList paths;
    for (const int index : list->SelectedIndexes()) {
        // The parent entry names no file: "folder/[..]" would be a path to nowhere.
        if (list->Model()->Entry(index).IsParent())
            continue;
        paths.append(form.EntryPath(list, index));
    }
    if (paths.isEmpty())
        return;
    TDragSource::Execute(list, paths);
    // The drop took the button's release: no context menu is owed for this press.
    list->ForgetPress();
}
} // namespace

void TMainForm::LeftLVMouseDown(Qt::MouseButton, QPoint pos)
{
    m_dragStart = pos;
}

void TMainForm::RightLVMouseDown(Qt::MouseButton, QPoint pos)
{
    m_dragStart = pos;
}

void TMainForm::LeftLVMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos)
{
    DragFromPane(*this, LeftLV, buttons, shift, m_dragStart, pos);
}

void TMainForm::RightLVMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos)
{
    DragFromPane(*this, RightLV, buttons, shift, m_dragStart, pos);
}
