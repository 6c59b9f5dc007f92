#include "panes/TPaneView.h"
#include "panes/PaneTexts.h"
#include "panes/TPaneModel.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

TPaneView::TPaneView(QWidget *parent, const QString &name, int tag, TPaneModel *model)
    : QTreeView(parent)
    , m_model(model)
    , m_tag(tag)
{
    setObjectName(name);
    setModel(model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setSortingEnabled(false);
    setDragEnabled(false); // dragging out is started by the main window's handlers
    setItemDelegate(new TPaneDelegate(this));
    setIconSize(QSize(16, 16));
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    const int widths[5] = {175, 65, 0, 80, 58};
    for (int c = 0; c < 5; ++c)
        header()->resizeSection(c, widths[c]);
    header()->setMinimumSectionSize(0);
    header()->resizeSection(2, 0);
    connect(header(), &QHeaderView::sectionClicked, this, &TPaneView::ColumnClick);
    // No marks are left once nothing is selected (a new listing, the last mark taken off).
    GuardedConnect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!selectionModel()->hasSelection())
            m_marks = false;
    });
}

int TPaneView::Count() const
{
    return m_model->Count();
}

int TPaneView::FirstSelected() const
{
    const std::vector<int> rows = SelectedIndexes();
    return rows.empty() ? -1 : rows.front();
}

bool TPaneView::IsSelected(int index) const
{
    return selectionModel()->isRowSelected(index, QModelIndex());
}

void TPaneView::SetSelected(int index, bool selected)
{
    if (index < 0 || index >= Count())
        return;
    selectionModel()->select(m_model->index(index, 0), (selected ? QItemSelectionModel::Select
                                                                 : QItemSelectionModel::Deselect) |
                                                           QItemSelectionModel::Rows);
}

int TPaneView::SelCount() const
{
    return static_cast<int>(SelectedIndexes().size());
}

std::vector<int> TPaneView::SelectedIndexes() const
{
    // The selection model's selectedRows() tests every row against every range: with 10,000
    // entries selected one by one that is 10^8 steps. The ranges are read once instead; a
    // row counts when a range spans all its columns, as the view selects whole rows.
    const int count = Count();
    const int lastColumn = m_model->columnCount() - 1;
    std::vector<char> marked(static_cast<size_t>(count), 0);
    const QItemSelection ranges = selectionModel()->selection();
    for (const QItemSelectionRange &range : ranges) {
        const int top = std::max(range.top(), 0), bottom = std::min(range.bottom(), count - 1);
        const bool wholeRows = range.left() == 0 && range.right() == lastColumn;
        for (int row = top; row <= bottom; ++row)
            if (!marked[row] && (wholeRows || selectionModel()->isRowSelected(row, QModelIndex())))
                marked[row] = 1;
    }
    std::vector<int> rows;
    for (int row = 0; row < count; ++row)
        if (marked[row])
            rows.push_back(row);
    return rows;
}

QItemSelection TPaneView::RowRanges(const std::vector<int> &rows) const
{
    const int lastColumn = m_model->columnCount() - 1;
    QItemSelection ranges;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        if (rows[i] >= 0 && rows[j] < Count())
            ranges.append(QItemSelectionRange(m_model->index(rows[i], 0),
                                              m_model->index(rows[j], lastColumn)));
        i = j + 1;
    }
    return ranges;
}

void TPaneView::SelectRows(const std::vector<int> &rows)
{
    // The ranges span whole rows already: the Rows flag would merge each into all the others,
    // and the selection model compares what it had with what it gets range by range, so the
    // old selection goes first.
    const bool marks = m_marks;
    selectionModel()->clearSelection();
    const QItemSelection ranges = RowRanges(rows);
    if (!ranges.isEmpty())
        selectionModel()->select(ranges, QItemSelectionModel::Select);
    m_marks = marks && !ranges.isEmpty();
}

void TPaneView::RemoveEntries(std::vector<int> rows)
{
    const int count = Count();
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return;
    // The focus goes to the first entry after the removed one it was on, or else before it,
    // as a list view's own removal moves it.
    const int current = currentIndex().row();
    int focus = -1;
    if (current >= 0 && std::binary_search(rows.begin(), rows.end(), current)) {
        int below = current, above = current;
        while (below < count && std::binary_search(rows.begin(), rows.end(), below))
            ++below;
        while (above >= 0 && std::binary_search(rows.begin(), rows.end(), above))
            --above;
        const int target = below < count ? below : above;
        if (target >= 0)
            focus = target - static_cast<int>(std::lower_bound(rows.begin(), rows.end(), target) -
                                              rows.begin());
    }
    // The marks of the rest are carried over by hand: across a layout change the selection
    // model would hold an index for every selected cell and sort them all.
    std::vector<int> kept;
    size_t gone = 0;
    for (const int row : SelectedIndexes()) {
        while (gone < rows.size() && rows[gone] < row)
            ++gone;
        if (gone == rows.size() || rows[gone] != row)
            kept.push_back(row - static_cast<int>(gone));
    }
    const bool marks = m_marks;
    selectionModel()->clearSelection();
    m_model->RemoveRows(rows);
    if (!kept.empty())
        selectionModel()->select(RowRanges(kept), QItemSelectionModel::Select);
    m_marks = marks && !kept.empty();
    if (focus >= 0)
        selectionModel()->setCurrentIndex(m_model->index(focus, 0), QItemSelectionModel::NoUpdate);
}

void TPaneView::DeleteSelected()
{
    RemoveEntries(SelectedIndexes());
}

void TPaneView::EditLabel(int index)
{
    if (index < 0 || index >= Count())
        return;
    const QModelIndex i = m_model->index(index, 0);
    // The other selected entries stay selected: the edit is of one name, not a new selection.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    edit(i);
}

QString TPaneView::Caption(int index) const
{
    return m_model->Entry(index).caption;
}

void TPaneView::ForgetPress()
{
    m_rightDown = false;
    m_pendingMenu.reset();
}

int TPaneView::FocusedEntry() const
{
    if (m_marks) {
        const QModelIndex current = currentIndex();
        return current.isValid() ? current.row() : -1;
    }
    return FirstSelected();
}

QItemSelectionModel::SelectionFlags TPaneView::selectionCommand(const QModelIndex &index,
                                                                const QEvent *event) const
{
    if (event && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The marks stay; only the cursor moves.
            if (m_marks && mods == Qt::NoModifier && !selectionModel()->selection().isEmpty())
                return QItemSelectionModel::NoUpdate;
            break;
        default:
            break;
        }
    }
    const QItemSelectionModel::SelectionFlags flags = QTreeView::selectionCommand(index, event);
    if (flags & QItemSelectionModel::Clear)
        m_marks = false; // a plain click or arrow selects one entry instead of the marks
    else if (flags & (QItemSelectionModel::Toggle | QItemSelectionModel::Select))
        m_marks = true; // Ctrl+click, Shift+click, Shift+arrows
    return flags;
}

void TPaneView::keyPressEvent(QKeyEvent *event)
{
    emit KeyDown(event->key(), event->modifiers());
    // Enter opens the entry; the view would otherwise start an edit or do nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_F2)
        return;
    QTreeView::keyPressEvent(event);
}

void TPaneView::keyReleaseEvent(QKeyEvent *event)
{
    emit KeyUp(event->key(), event->modifiers());
    QTreeView::keyReleaseEvent(event);
}

void TPaneView::mousePressEvent(QMouseEvent *event)
{
    m_pendingMenu.reset();
    m_rightDown = event->button() == Qt::RightButton;
    emit MouseDown(event->button(), event->buttons(), event->modifiers(),
                   event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void TPaneView::mouseMoveEvent(QMouseEvent *event)
{
    emit MouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
    // The view's own rubber band selection would fight the drag of files.
    if (event->buttons() == Qt::NoButton)
        QTreeView::mouseMoveEvent(event);
}

void TPaneView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit Click();
    if (event->button() == Qt::RightButton) {
        m_rightDown = false;
        if (m_pendingMenu) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, m_pendingMenu->pos,
                                   m_pendingMenu->globalPos, m_pendingMenu->modifiers);
            m_pendingMenu.reset();
            QTreeView::viewportEvent(&menu);
        }
    }
}

void TPaneView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

bool TPaneView::viewportEvent(QEvent *event)
{
    // X11 asks for the context menu on the right press already; the menu would take the mouse
    // and no right drag could start. Like Windows, we show it on the release.
    if (event->type() == QEvent::ContextMenu && m_rightDown) {
        const auto *menu = static_cast<QContextMenuEvent *>(event);
        if (menu->reason() == QContextMenuEvent::Mouse) {
            m_pendingMenu = TPendingMenu{menu->pos(), menu->globalPos(), menu->modifiers()};
            event->accept();
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

bool TPaneDelegate::eventFilter(QObject *editor, QEvent *event)
{
    const bool handled = QStyledItemDelegate::eventFilter(editor, event);
    // Enter ends the edit and nothing else: let through, it would reach the list and open the
    // entry under its new name.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return handled;
}

void TPaneDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto *model = qobject_cast<const TPaneModel *>(index.model());
    if (!model || index.row() >= model->Count())
        return;
    StyleEntryText(model->Entry(index.row()).attrs, index.column(), option->font, option->palette,
                   QApplication::palette());
}
