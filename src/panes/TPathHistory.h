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

    /// The menu with an item for every saved path.
    QMenu *HistList();

    /// Pops the menu up at the pointer for the pane of the button's Tag.
    void LHistBtnMouseUp(QToolButton *Sender);
    /// Pops the menu up over the list of \a pane, for that pane (Ctrl+D).
    void PopUpFor(const TPane &pane);
    void HistitemClick(QAction *Sender);
    /// Appends the pane's folder, when it is one, and saves the list.
    void Remember(const TPane &pane);
    void SaveHist();
    /// Reads HistList.lst when it exists; throws when it exists and cannot be read.
    void LoadHist();
    /// Appends a saved path (shown with "&" doubled, kept as given) after those loaded.
    QAction *AddHistItem(const QString &Path);
    /// The saved paths, in menu order.
    QStringList HistPaths() const;

private:
    /// Makes the items of the loaded paths that have none yet.
    void MakeItems();

    QMenu *m_menu;
    /// Loaded paths whose items are made when the menu is first needed: Qt adds an item to a
    /// menu in time that grows with the menu, which made a long history slow every start-up.
    QStringList m_loaded;
    TPane &m_left;
    TPane &m_right;
};
