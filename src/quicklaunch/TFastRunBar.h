#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QFrame;
class QMenu;
class QToolButton;
class QWidget;
class TMyList;
class TPane;

/// What a folder button needs of the window: whether the left half shows the left pane.
class TFastRunHost
{
public:
    virtual ~TFastRunHost() = default;
    virtual bool LeftPaneShown() const = 0;
};

/// The target an entry opens, by the bar's rule: an existing file given as an absolute path
/// that has a folder part, or an existing folder given as an absolute path, as it is;
/// otherwise \a programDir followed by the target when that is an existing file. Empty when
/// neither holds (a relative folder never does) and for a target holding a line break.
QString ResolveFastRunTarget(const QString &target, const QString &programDir);

/// The quick-launch bar: the frame `Panel3` on the toolbar, its buttons "b0", "b1", ... (one per
/// entry of `FastRunLst`: name, target, icon source) and its menu `PopupMenu3`
/// ("Настройка быстрого запуска" opens the editor).
class TFastRunBar : public QObject
{
    Q_OBJECT
public:
    /// \a panel is the toolbar's frame for the bar; the menu is a child of \a window. A folder
    /// button lists its folder in \a left or \a right.
    TFastRunBar(QFrame *panel,
                QWidget *window,
                TPane &left,
                TPane &right,
                std::unique_ptr<TFastRunHost> host);
    ~TFastRunBar() override;

    QFrame *Panel3 = nullptr;
    QMenu *PopupMenu3 = nullptr;
    QAction *N27 = nullptr;

    /// Start-up: loads FastRun.lst of \a programDir into \a list when it exists (throws when it
    /// cannot be read), drops the entries whose target is unusable (the file is not rewritten)
    /// and makes a button for each other one.
    void Build(TMyList &list, const QString &programDir);
    TMyList *List() const { return m_list; }
    QString ProgramDir() const { return m_programDir; }

    /// Makes button "b<index>" at index x 25, 2 with the hint \a name and the picture of
    /// \a iconSource when it is an existing file or folder, else that of \a target.
    QToolButton *AddFastRunButton(const QString &name,
                                  const QString &target,
                                  int index,
                                  const QString &iconSource);
    /// The button of entry \a index, or nullptr.
    QToolButton *Button(int index) const;
    /// Removes the button of entry \a index, when it has one, and moves every later button one
    /// place to the left with its name and tag, so each still opens the entry it shows.
    void RemoveButton(int index);
    /// Opens the entry whose index is the button's tag.
    void btn3Click(QToolButton *Sender);

signals:
    /// "Настройка быстрого запуска" was chosen.
    void EditorRequested();

private:
    TPane &m_left;
    TPane &m_right;
    std::unique_ptr<TFastRunHost> m_host;
    TMyList *m_list = nullptr;
    QString m_programDir;
    QList<QToolButton *> m_buttons;
};
