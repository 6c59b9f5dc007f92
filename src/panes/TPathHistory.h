#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QToolButton;
class QWidget;
class TPane;

/// The saved paths: the menu `HistList` that both panes' history buttons pop up, and the file
/// HistList.lst it is saved to whenever it changes.
class TPathHistory : public QObject
{
    Q_OBJECT
public:
    /// The menu is a child of \a window; a chosen path is listed in \a left or \a right.
    TPathHistory(QWidget *window, TPane &left, TPane &right);

    QMenu *HistList() const { return m_menu; }

    /// Pops the menu up at the pointer for the pane of the button's Tag.
    void LHistBtnMouseUp(QToolButton *Sender);
    void HistitemClick(QAction *Sender);
    /// Appends the pane's folder, when it is one, and saves the list.
    void Remember(const TPane &pane);
    void SaveHist();
    /// Reads HistList.lst when it exists; throws when it exists and cannot be read.
    void LoadHist();
    /// Appends a saved path (shown with "&" doubled, kept as given).
    QAction *AddHistItem(const QString &Path);
    /// The saved paths, in menu order.
    QStringList HistPaths() const;

private:
    QMenu *m_menu;
    TPane &m_left;
    TPane &m_right;
};
