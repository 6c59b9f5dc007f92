#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;
class TFinder;
class TFolderJob;
class TFolderSystem;
class TOpenFolder;
class TSearchHost;
class TSearchModel;
struct TSearchRec;

/// The result list of the search page: its input events go to the page's handlers as signals.
class TSearchView : public QTreeView
{
    Q_OBJECT
public:
    TSearchView(QWidget *parent, TSearchModel *model);
    TSearchModel *Model() const { return m_model; }
    /// The selected result with the lowest index, or -1.
    int FirstSelected() const;

signals:
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void Click();
    void DblClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TSearchModel *m_model;
};

/// The search page: folder or network search by mask, size range and text, its two histories,
/// and the commands on the results. It builds its controls on the page it is given and owns the
/// finder; what it needs of the rest of the window comes through a TSearchHost.
class TSearchPage : public QObject
{
    Q_OBJECT
public:
    /// Builds the controls on \a page and loads SF_Files.lst and SF_Dirs.lst. The page object
    /// belongs to \a parent, or to \a page when none is given; \a host must outlive it.
    /// \a picker: the window's folder picker, shared with its other commands.
    TSearchPage(QWidget *page, TSearchHost &host, TOpenFolder &picker, QObject *parent = nullptr);
    /// Stops a running search and waits for its worker before the controls go.
    ~TSearchPage() override;

    // ---- components -------------------------------------------------------------------
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QToolButton *SpeedButton4 = nullptr, *SpeedButton5 = nullptr;
    QLabel *Label1 = nullptr, *Label4 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QPushButton *StartSFBtn = nullptr, *StopSFBtn = nullptr;
    QRadioButton *DirRB = nullptr, *NetRB = nullptr;
    TSearchView *SearchLV = nullptr;
    QStatusBar *SearchSB = nullptr;
    QMenu *SearchPM = nullptr, *N24 = nullptr;
    QAction *N1 = nullptr, *N25 = nullptr, *N26 = nullptr, *N6 = nullptr, *N11 = nullptr,
            *N14 = nullptr, *N21 = nullptr, *N22 = nullptr, *N23 = nullptr;
    TFinder *Finder1 = nullptr;
    TOpenFolder *OpenFolder1 = nullptr;

    // ---- what the main window calls -----------------------------------------------------
    /// The page part of SFbtnClick (the window shows the page first): clears ComboBox1's
    /// text selection.
    void SFbtnClick();
    /// True when SearchLV has a selected result (CopyBtnClick's and DelBtnClick's test).
    bool HasSelectedResult() const;
    /// The full path of the first selected result, empty when none (FastSeeBtnClick, F6).
    QString SelectedPath() const;
    /// The first selected result's name and its folder ("Путь"), for the quick view command;
    /// no name when none is selected.
    std::optional<QString> SelectedCaption() const;
    QString SelectedFolder() const;
    /// The copy command's search-result case: the result into the right pane's folder.
    void SearchCopy();
    /// The delete command's search-result case. False when SearchLV has no focus or no
    /// selection: then the command goes on with the panes.
    bool SearchDelete();
    /// A result's command is waiting on its system (a share).
    bool IsWorking() const { return !m_job.isNull(); }
    /// Adds a program of the open-with list to N24; \a tag is its index in the list.
    void AddOpenWithItem(const QString &program, int tag);
    /// The window keeps one open-with submenu for all its lists: \a menu (with its "Выбрать
    /// программу" item and separator) takes the place of the page's own N24.
    void AdoptOpenWithMenu(QMenu *menu, QAction *choose, QAction *separator);
    /// The first selected result's full path when another program can be given it; empty
    /// when none is selected or its name's bytes do not survive as text.
    QString SelectedOpenPath() const;
    /// The window closes: a running search stops and its worker ends before this returns.
    void StopSearch();
    /// The status bar's text.
    QString StatusText() const;
    /// The size bounds of the search that started last, in KB (0 = none).
    int LowerBound() const { return m_lowerKb; }
    int UpperBound() const { return m_upperKb; }

    // ---- handlers ---------------------------------------------------------------------
    void SpeedButton4Click();
    void SpeedButton5Click();
    void DirRBClick();
    void NetRBClick();
    void StartSFBtnClick();
    void StopSFBtnClick();
    void Finder1ChangeDirectory(QObject *Sender, const QString &directory);
    void Finder1FileFound(QObject *Sender, const QString &directory, const TSearchRec &fileinfo);
    void Finder1Completed(QObject *Sender);
    void N1Click();
    void N14Click();
    void N11Click();
    void N23Click();
    void OpenWithItemClick(int tag);
    void SearchLVClick();
    void SearchLVKeyDown(int key, Qt::KeyboardModifiers shift);
    void SearchLVKeyUp(int key, Qt::KeyboardModifiers shift);

private:
    void BuildControls(QWidget *page);
    void BuildMenu();
    void LoadHistory(QComboBox *box, const QString &fileName);
    void Remember(QComboBox *box, const QString &fileName);
    /// The first selected result's row, or -1.
    int Selected() const;
    /// The selected result's full path as text; false (with a notice when \a tell) when there
    /// is none or its name's bytes cannot travel as text.
    bool SelectedTextPath(QString &path, bool tell) const;
    void ResetButtons();
    /// Runs \a work on a result's system by a job (its window shows "Отмена" when it lasts);
    /// \a done runs on success with the result's row then, if it is still listed.
    void ResultJob(const QString &path,
                   const QString &text,
                   std::function<void(TFolderSystem &)> work,
                   std::function<void(int row)> done);
    /// The row of the result with the full path \a path, or -1.
    int RowOfPath(const QString &path) const;

    TSearchHost &m_host;
    QPointer<TFolderJob> m_job; ///< a result's command on a system that may wait
    TSearchModel *m_model = nullptr;
    int m_lowerKb = 0;
    int m_upperKb = 0;
};
