#include "panes/TPaneView.h"
#include "app/TMainForm.h"
#include "panes/TPaneModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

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
    return static_cast<int>(selectionModel()->selectedRows().size());
}

std::vector<int> TPaneView::SelectedIndexes() const
{
    std::vector<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TPaneView::DeleteSelected()
{
    m_model->RemoveRows(SelectedIndexes());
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
    const TPaneEntry &entry = model->Entry(index.row());
    if (index.column() == 0)
        TMainForm::LVCustomDrawItem(entry, option->font, option->palette);
    else
        TMainForm::LVCustomDrawSubItem(entry, index.column(), option->font, option->palette);
}
