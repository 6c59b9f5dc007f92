#pragma once

#include <QItemSelection>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <optional>
#include <vector>

class TPaneModel;
struct TPaneEntry;

/// A pane list: a report view over a TPaneModel with what the file operations ask of a list
/// view (first selected entry, selected state by index, remove the selected, in-place edit).
/// Its input events are passed on as signals to the main window's handlers.
class TPaneView : public QTreeView
{
    Q_OBJECT
public:
    TPaneView(QWidget *parent, const QString &name, int tag, TPaneModel *model);

    int Tag() const { return m_tag; }
    TPaneModel *Model() const { return m_model; }

    int Count() const;
    /// The selected entry with the lowest index, or -1.
    int FirstSelected() const;
    bool IsSelected(int index) const;
    void SetSelected(int index, bool selected);
    int SelCount() const;
    /// Selected indexes in list order.
    std::vector<int> SelectedIndexes() const;
    /// \a rows (ascending indexes) as whole-row ranges, one for each run of neighbours.
    QItemSelection RowRanges(const std::vector<int> &rows) const;
    /// Makes \a rows (ascending indexes) the selection; marks stay marks.
    void SelectRows(const std::vector<int> &rows);
    /// Takes \a rows (any order) out of the list; the other entries keep their marks, and the
    /// cursor on a removed entry goes to the next one left.
    void RemoveEntries(std::vector<int> rows);
    void DeleteSelected();
    /// Opens the in-place edit of an entry's name.
    void EditLabel(int index);
    /// The in-place edit is open.
    bool IsEditing() const { return state() == EditingState; }
    QString Caption(int index) const;
    /// Forgets the press in progress: a drag that started from it took the button's release.
    void ForgetPress();
    /// The selection holds marks the user made (Insert, Ctrl+click, Shift+arrows, Ctrl+A, a
    /// rectangle): plain arrows then move the cursor and keep them. Without marks an arrow
    /// selects the entry it goes to.
    bool HasMarks() const { return m_marks; }
    void SetMarks(bool marks) { m_marks = marks; }
    /// The entry the user is on: the cursor's while entries are marked, else the first
    /// selected one (-1 when none).
    int FocusedEntry() const;

signals:
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void MouseDown(Qt::MouseButton button,
                   Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers,
                   QPoint pos);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void Click();
    void DblClick();
    void ColumnClick(int column);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    TPaneModel *m_model;
    int m_tag;
    bool m_rightDown = false;
    mutable bool m_marks = false; // kept by selectionCommand, which Qt declares const
    /// The context menu of a right press, held back until the release so a right drag can start.
    struct TPendingMenu
    {
        QPoint pos, globalPos;
        Qt::KeyboardModifiers modifiers;
    };
    std::optional<TPendingMenu> m_pendingMenu;
};

/// Draws the name column of read-only, hidden and system entries in their styles.
class TPaneDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject *editor, QEvent *event) override;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
