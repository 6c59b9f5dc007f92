#include "panes/TDragSource.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"

#include <cstdlib>

namespace {
constexpr int kDragDistance = 10;
} // namespace

void TPane::LVMouseDown(Qt::MouseButton, QPoint pos)
{
    m_dragStart = pos;
    m_pressOnEntry = m_list->indexAt(pos).isValid();
}

void TPane::LVMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos)
{
    if (buttons != Qt::LeftButton && buttons != Qt::RightButton)
        return;
    // From empty space the drag draws a selection rectangle instead.
    if (!m_pressOnEntry)
        return;
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    if (std::abs(pos.x() - m_dragStart.x()) < kDragDistance &&
        std::abs(pos.y() - m_dragStart.y()) < kDragDistance)
        return;
    QStringList paths;
    for (const int index : Selection()) {
        // The parent entry names no file: "folder/[..]" would be a path to nowhere.
        if (m_model->Entry(index).IsParent())
            continue;
        paths.append(EntryPath(index));
    }
    if (paths.isEmpty())
        return;
    TDragSource::Execute(m_list, paths);
    // The drop took the button's release: no context menu is owed for this press.
    m_list->ForgetPress();
}
