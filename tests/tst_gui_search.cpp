// The search page on a page of its own with a host that records what the page asks of the
// window: controls, histories, starting and stopping, size bounds, and the result commands.
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TOpenFolder.h"
#include "netscan/TNetPage.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "search/TFinder.h"
#include "search/TSearchHost.h"
#include "search/TSearchModel.h"
#include "search/TSearchPage.h"
#include "viewer/TViewerPage.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

/// Stands in for the main window: records each call, copies for real.
class TTestHost : public TSearchHost
{
public:
    // Set after the page is built, because the page's constructor already needs the host. The copy
    // and delete commands below use it unchecked.
    TSearchPage *page = nullptr;
    // One text per command with its arguments, in the order of the calls. Tests compare the whole
    // list, so an extra call fails as well as a missing one. Plain queries such as RightFolder are
    // not recorded.
    QStringList calls;
    // What RightFolder answers, with or without a final slash, as the test needs it.
    QString rightPath;
    bool viewerShown = false;
    QStringList openWith;
    // True at first, so a network search is refused until a test says that a scan has been made.
    bool scanEmpty = true;
    QList<TScannedShare> shares;

    void ShowLeftPane() override { calls.append("ShowLeftPane"); }
    QString RightFolder() const override { return rightPath; }
    void ListRightPane(const QString &folder) override { calls.append("ListRightPane " + folder); }
    // Dest is joined to the file name directly, so the page has to pass it with a final slash.
    // QFile::copy does not overwrite: an existing target gives false.
    bool CopyFileDir(const QString &Source, const QString &Dest) override
    {
        calls.append("CopyFileDir " + Source + " -> " + Dest);
        return QFile::copy(Source, Dest + QFileInfo(Source).fileName());
    }
    bool ViewerShown() const override { return viewerShown; }
    void ViewFile(const QString &path) override { calls.append("ViewFile " + path); }
    void FastSeeBtnClick() override { calls.append("FastSeeBtnClick"); }
    void ViewFileAsText(const QString &path) override { calls.append("ViewFileAsText " + path); }
    // As the main window's commands do: the search case first, then the panes.
    void CopyBtnClick() override
    {
        calls.append("CopyBtnClick");
        if (page->HasSelectedResult())
            page->SearchCopy();
    }
    void DelBtnClick() override
    {
        // The command is recorded first, then the page is asked. "panes delete" appears in the
        // list only when the page declined, which is how a test sees which branch ran.
        calls.append("DelBtnClick");
        if (!page->SearchDelete())
            calls.append("panes delete");
    }
    QStringList OpenWithList() const override { return openWith; }
    // One blank picture for every path; the tests on this host do not look at the icons.
    QPixmap ShellIconBitmap(const QString &) override { return QPixmap(16, 16); }
    bool ScanTreeEmpty() const override { return scanEmpty; }
    QList<TScannedShare> ScannedShares() const override { return shares; }
};

// A missing file gives the line "<missing>" and an empty file gives no lines, so the two cannot be
// confused in a comparison.
QStringList FileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {"<missing>"};
    QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
    // Text that ends in CR LF splits into one empty piece too many: "a", CR LF, "b", CR LF gives
    // a, b and an empty text, and the last one is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Reads the history in the drop-down list, which is separate from the text in the edit field.
QStringList Items(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

// Tests run in one of three ways. Plain tests use a page on a bare widget with m_host. Tests with
// Places rows run there and once more in the main window held by m_app. The tests named window...
// build a local TAppFixture of their own and leave both m_root and m_app empty, so PageRoot and
// FocusList cannot be used in them.
class TstGuiSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitTestApplication(); }
    void init();
    void cleanup();

    void controlsTextsAndStates_data() { Places(); }
    void controlsTextsAndStates();
    void historiesLoadAtConstruction_data() { Places(); }
    void historiesLoadAtConstruction();
    void historyFirstEntryIsNotRewritten_data() { Places(); }
    void historyFirstEntryIsNotRewritten();
    void historyCaseMatchMovesFirst_data() { Places(); }
    void historyCaseMatchMovesFirst();
    void sixteenthMaskPushesOldestOut_data() { Places(); }
    void sixteenthMaskPushesOldestOut();
    void folderTextGetsSlash_data() { Places(); }
    void folderTextGetsSlash();
    void emptyFolderTextSaysNoPath_data() { Places(); }
    void emptyFolderTextSaysNoPath();
    void emptyMaskDoesNothing();
    void sizeBounds_data();
    void sizeBounds();
    void resultTexts_data() { Places(); }
    void resultTexts();
    void completionAndStopKeepTheCount_data() { Places(); }
    void completionAndStopKeepTheCount();
    void networkSearch();
    void browseAndBack();
    void radioButtons();
    void openAndOpenFolder();
    void openWithItems();
    void renameFolderResultDoesNothing_data() { Places(); }
    void renameFolderResultDoesNothing();
    void renameFile_data();
    void renameFile();
    void copyToCopiesUnderItsOwnName();
    void f5WithoutFocusDoesNothing();
    void f5WithFocusCopiesIntoRightPane();
    void deleteBranch();
    void clickAndKeysFeedTheViewer();
    void keysRunTheirCommands();
    void undecodableNameIsRefused();
    void destroyingThePageDuringASearch();

    // The same page in the real main window, driven by keys and clicks.
    void windowSearchFromAPane();
    void windowF5CopiesTheFocusedResult();
    void windowF5CopiesIntoTheListedFolder();
    void windowDeleteTakesOnlyTheResult();
    void windowCopyToUsesTheCopyEngine();
    void windowClosingStopsTheSearch();
    void windowViewerFollowsTheResults();
    void windowOpenWithTakesTheResult();
    void windowNetworkSearchReadsTheScanTree();

private:
    /// Rows "page" (the page on a widget of its own, with the recording host) and "window"
    /// (the same page in the real main window).
    static void Places();
    /// Builds the page (after the program folder got its files): in the real main window when
    /// the current row's tag ends in "window".
    void MakePage();
    /// The widget the page's controls are on.
    QWidget *PageRoot() const;
    /// Runs a search to its end; false on a timeout.
    bool Search(const QString &folder, const QString &mask, const QString &text = {});
    // Row of the first result with this caption, or -1.
    int Row(const QString &caption) const;
    void Select(const QString &caption);
    void FocusList();
    /// The page of the real main window; helpers above then work on it.
    void UseWindowPage();
    void FocusInWindow(QWidget *widget);

    // m_program is the folder the page reads and writes its lists in, m_data holds the files to be
    // searched.
    std::unique_ptr<TTestDir> m_program, m_data;
    TScriptedDialogs m_dialogs;
    TRecordingShell m_shell;
    // The page keeps working with this object, so it has to outlive m_root; cleanup destroys the
    // widgets while it still exists.
    TTestHost m_host;
    std::unique_ptr<QWidget> m_root;
    // Set only for the rows whose tag ends in "window". PageRoot takes it as the sign of where the
    // page is.
    std::unique_ptr<TAppFixture> m_app;
    // Not owned: the page belongs to m_root or to a main window and dies with it.
    TSearchPage *m_page = nullptr;
};

void TstGuiSearch::init()
{
    m_program = std::make_unique<TTestDir>();
    m_data = std::make_unique<TTestDir>();
    // Has to be set before a page is built, because the histories are read in its constructor.
    qputenv("TAVRIX_DIR", QFile::encodeName(m_program->Path()));
    // Redirects the user's data folder, so that what a test puts there stays in its own folder and
    // does not reach the real one.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->Path() + "xdg"));
    // Assigned anew rather than created anew: answers left over from the test before are dropped,
    // while the address installed below stays the same for all tests.
    m_dialogs = TScriptedDialogs();
    m_shell = TRecordingShell();
    SetDialogs(&m_dialogs);
    SetShell(&m_shell);
    m_host = TTestHost();
    // The folder is returned with its final slash; tests that need the other form cut it off.
    m_host.rightPath = m_data->MakeDir("right");
}

// The widgets go first, since they may still ask a question or call the shell while they close.
// Only then are the two pointers withdrawn.
void TstGuiSearch::cleanup()
{
    m_app.reset();
    m_root.reset();
    m_page = nullptr;
    SetShell(nullptr);
    SetDialogs(nullptr);
}

void TstGuiSearch::Places()
{
    // QtTest wants a column before it accepts rows. The value is not read; MakePage goes by the
    // tag of the row.
    QTest::addColumn<bool>("unused");
    QTest::newRow("page") << false;
    QTest::newRow("window") << true;
}

// Valid only after MakePage. Lookups by object name start here, so they find the controls of the
// page under test.
QWidget *TstGuiSearch::PageRoot() const
{
    return m_app ? Halves().Page(TLeftPage::Search) : m_root.get();
}

void TstGuiSearch::MakePage()
{
    // Null in a test without data rows, which therefore gets the bare page.
    const char *tag = QTest::currentDataTag();
    if (tag && QByteArray(tag).endsWith("window")) {
        // The windows read this test's program folder and answer through its dialogs.
        m_app = std::make_unique<TAppFixture>([this](const QString &) {
            // The fixture has a program folder, dialogs and a shell of its own. This callback puts
            // the test's in their place before the windows are built, so the same checks on
            // m_program and m_dialogs hold in both kinds of rows.
            qputenv("TAVRIX_DIR", QFile::encodeName(m_program->Path()));
            SetDialogs(&m_dialogs);
            SetShell(&m_shell);
        });
        // Brings the search page to the front, so that its controls are visible and can be used.
        Find<QToolButton>("SFbtn")->click();
        m_page = Find<TSearchPage>();
        m_host.page = m_page;
        return;
    }
    // Two widgets stand in for the window: this root and the page's controls on it. The root owns
    // the page and the folder dialog object, so resetting m_root destroys all of them.
    m_root = std::make_unique<QWidget>();
    m_root->setObjectName("SFTab");
    m_root->resize(400, 600);
    m_page = new TSearchPage(m_root.get(), m_host,
                             *new TOpenFolder(m_root.get(), QStringLiteral("OpenFolder1")));
    m_host.page = m_page;
    m_root->show();
    // Focus and mouse tests need a window that is really on the screen. A failure here ends
    // MakePage alone, not the test that called it.
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
}

// Goes through the controls like a user: fills the boxes and clicks Start. The size boxes are left
// as they are, so a test can set them before.
bool TstGuiSearch::Search(const QString &folder, const QString &mask, const QString &text)
{
    m_page->ComboBox1->setEditText(folder);
    m_page->ComboBox2->setEditText(mask);
    m_page->Edit3->setText(text);
    m_page->StartSFBtn->click();
    // The Start button is disabled while a search runs. A refused search leaves it enabled, so
    // true does not prove that a search took place; the tests check the results for that.
    if (!QTest::qWaitFor([this] { return m_page->StartSFBtn->isEnabled(); }, 30000))
        return false;
    // Results reach the view in bursts; the last one follows the completion at once.
    return QTest::qWaitFor([this] {
        // rowCount is what the view has been told of, Count is what has been found. They differ
        // while a burst is still waiting.
        return m_page->SearchLV->model()->rowCount() == m_page->SearchLV->Model()->Count();
    });
}

// Searches the rows already shown and takes the first match. Inside this class the name hides the
// free function Row for pane lists, which has to be called as ::Row.
int TstGuiSearch::Row(const QString &caption) const
{
    const TSearchModel *model = m_page->SearchLV->Model();
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->Result(i).caption == caption)
            return i;
    return -1;
}

void TstGuiSearch::Select(const QString &caption)
{
    const int row = Row(caption);
    // Stops before an index with row -1 is made. The check ends Select alone, and the calling test
    // goes on with its former selection.
    QVERIFY2(row >= 0, qPrintable(caption));
    m_page->SearchLV->setCurrentIndex(m_page->SearchLV->model()->index(row, 0));
}

void TstGuiSearch::FocusList()
{
    // A widget has the focus only in the active window, and activation is up to the window system,
    // so the result is waited for instead of checked at once.
    PageRoot()->window()->activateWindow();
    m_page->SearchLV->setFocus();
    QTRY_VERIFY(m_page->SearchLV->hasFocus());
}

void TstGuiSearch::controlsTextsAndStates()
{
    MakePage();
    // Top to bottom in the designed order.
    const QStringList order{"ComboBox1", "Label1",     "Label4", "Label2",   "Edit1",
                            "Label3",    "StartSFBtn", "DirRB",  "SearchLV", "SearchSB"};
    // One below the smallest position, so a first control at y 0 passes the strict comparison.
    int lastY = -1;
    for (const QString &name : order) {
        auto *w = PageRoot()->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        // Mapped to the page root, because y() of a control counts from its direct parent and
        // controls in different containers could not be compared.
        const int y = w->mapTo(PageRoot(), QPoint(0, 0)).y();
        QVERIFY2(y > lastY, qPrintable(name));
        lastY = y;
    }
    // These are tested for existence alone; their height on the page is not part of the order
    // above.
    for (const QString &name : QStringList{"SpeedButton4", "SpeedButton5", "ComboBox2", "Edit2",
                                           "Edit3", "StopSFBtn", "NetRB"})
        QVERIFY2(PageRoot()->findChild<QWidget *>(name), qPrintable(name));
    // The texts without history files: the root folder and *.bmp.
    QCOMPARE(m_page->ComboBox1->currentText(), QStringLiteral("/"));
    QCOMPARE(m_page->ComboBox2->currentText(), QStringLiteral("*.bmp"));
    QCOMPARE(m_page->SpeedButton4->text(), QStringLiteral("Обзор"));
    QCOMPARE(m_page->Label1->text(), QStringLiteral("Файл:"));
    QCOMPARE(m_page->Label4->text(), QStringLiteral("Размер[Kb] "));
    QCOMPARE(m_page->Label2->text(), QStringLiteral("от                 до"));
    QCOMPARE(m_page->Label3->text(), QStringLiteral("Текст:"));
    QVERIFY(m_page->Edit1->text().isEmpty() && m_page->Edit2->text().isEmpty() &&
            m_page->Edit3->text().isEmpty());
    QCOMPARE(m_page->StartSFBtn->text(), QStringLiteral("Start"));
    QCOMPARE(m_page->StopSFBtn->text(), QStringLiteral("Stop"));
    QVERIFY(m_page->StartSFBtn->font().bold() && m_page->StopSFBtn->font().bold());
    QVERIFY(m_page->StartSFBtn->isEnabled());
    QVERIFY(!m_page->StopSFBtn->isEnabled());
    QVERIFY(m_page->DirRB->isChecked());
    QCOMPARE(m_page->DirRB->text(), QStringLiteral("Поиск в папке"));
    QCOMPARE(m_page->NetRB->text(), QStringLiteral("Поиск по сети"));
    QCOMPARE(m_page->SearchLV->property("Tag").toInt(), 2);
    QCOMPARE(m_page->SearchLV->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(m_page->SearchLV->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QStringList headers{"Имя", "Размер", "Путь"};
    const int widths[3] = {120, 60, 175};
    // Titles and widths are checked together, one column at a time, against the sizes the header
    // really uses.
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(m_page->SearchLV->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(m_page->SearchLV->header()->sectionSize(c), widths[c]);
    }
    QVERIFY(m_page->StatusText().isEmpty());
    QStringList menu;
    // An entry becomes its name with "=" and its text, a separator its name with "|". The single
    // comparison below thus covers names, texts, kinds and order.
    for (QAction *a : m_page->SearchPM->actions())
        menu.append(a->objectName() + (a->isSeparator() ? QString("|") : "=" + a->text()));
    QCOMPARE(menu,
             (QStringList{"N1=Открыть", "N24=Открыть с помощью", "N6|", "N11=Копировать в",
                          "N14=Открыть директорию", "N21|", "N22=Удалить", "N23=Переименовать"}));
    QCOMPARE(m_page->SearchPM->defaultAction(), m_page->N1);
    // Without a list of programs the submenu holds its two fixed items, the choice of a program
    // and a separator. Listed programs come after them.
    QCOMPARE(m_page->N24->actions().size(), 2);
    QCOMPARE(m_page->N25->text(), QStringLiteral("Выбрать программу"));
    QVERIFY(m_page->N26->isSeparator());
    QCOMPARE(m_page->Finder1->Directoryes(), QStringList{"/"});
    QVERIFY(m_page->Finder1->SearchSubDir);
}

void TstGuiSearch::historiesLoadAtConstruction()
{
    // One file has CR LF line ends and the other plain LF. Both have to load, and no line end may
    // stay in the items.
    m_program->MakeFile("SF_Files.lst", "*.txt\r\n*.doc\r\n");
    m_program->MakeFile("SF_Dirs.lst", "/home/\n/usr/\n");
    MakePage();
    QCOMPARE(Items(m_page->ComboBox2), (QStringList{"*.txt", "*.doc"}));
    QCOMPARE(Items(m_page->ComboBox1), (QStringList{"/home/", "/usr/"}));
    // Qt selects the first item when an empty combo box is filled, so the loaded history would
    // replace the default text if the page did not keep it.
    QCOMPARE(m_page->ComboBox2->currentText(), QStringLiteral("*.bmp"));
    QCOMPARE(m_page->ComboBox1->currentText(), QStringLiteral("/"));
}

void TstGuiSearch::historyFirstEntryIsNotRewritten()
{
    const QString folder = m_data->MakeDir("tree");
    m_program->MakeFile("SF_Files.lst", "*.txt\r\n*.doc\r\n");
    m_program->MakeFile("SF_Dirs.lst", (folder + "\r\n").toUtf8());
    MakePage();
    // The files are deleted after the page has read them. A file that exists after the search was
    // therefore written by it.
    QFile::remove(m_program->File("SF_Files.lst"));
    QFile::remove(m_program->File("SF_Dirs.lst"));
    QVERIFY(Search(folder, "*.TXT"));
    // Already first (letter case aside): nothing changes and neither file is written.
    QVERIFY(!QFileInfo::exists(m_program->File("SF_Files.lst")));
    QVERIFY(!QFileInfo::exists(m_program->File("SF_Dirs.lst")));
    // The stored spelling stays, although the mask was typed in capitals.
    QCOMPARE(Items(m_page->ComboBox2), (QStringList{"*.txt", "*.doc"}));
}

void TstGuiSearch::historyCaseMatchMovesFirst()
{
    const QString folder = m_data->MakeDir("tree");
    // Four masks with the match in third place, so both the entries before it and the one after it
    // are seen to keep their order.
    m_program->MakeFile("SF_Files.lst", "*.a\r\n*.b\r\n*.ccc\r\n*.d\r\n");
    MakePage();
    QVERIFY(Search(folder, "*.CCC"));
    // The old *.ccc is gone and the typed spelling stands first. The length stays 4, so this is a
    // move and not an added entry.
    const QStringList expected{"*.CCC", "*.a", "*.b", "*.d"};
    QCOMPARE(Items(m_page->ComboBox2), expected);
    QCOMPARE(FileLines(m_program->File("SF_Files.lst")), expected);
    QCOMPARE(m_page->ComboBox2->currentText(), QStringLiteral("*.CCC"));
    QCOMPARE(FileLines(m_program->File("SF_Dirs.lst")), QStringList{folder});
}

void TstGuiSearch::sixteenthMaskPushesOldestOut()
{
    const QString folder = m_data->MakeDir("tree");
    MakePage();
    for (int i = 1; i <= 16; ++i)
        QVERIFY(Search(folder, QStringLiteral("*.m%1").arg(i)));
    const QStringList items = Items(m_page->ComboBox2);
    // The history holds 15 masks. The sixteenth search puts *.m16 in front and *.m1 falls off the
    // end, which leaves *.m16 down to *.m2.
    QCOMPARE(items.size(), 15);
    QCOMPARE(items.first(), QStringLiteral("*.m16"));
    QCOMPARE(items.last(), QStringLiteral("*.m2"));
    // List and file are cut alike; a file that kept growing would bring the dropped mask back at
    // the next start.
    QCOMPARE(FileLines(m_program->File("SF_Files.lst")), items);
}

void TstGuiSearch::folderTextGetsSlash()
{
    const QString folder = m_data->MakeDir("work");
    m_data->MakeFile("work/a.txt", "x");
    MakePage();
    QString bare = folder;
    // MakeDir gives the folder with its slash, so one character is cut to get what a user would
    // type.
    bare.chop(1);
    QVERIFY(Search(bare, "*.txt"));
    // The completed folder goes back into the box, and the same text goes into the history and the
    // results.
    QCOMPARE(m_page->ComboBox1->currentText(), folder);
    QCOMPARE(FileLines(m_program->File("SF_Dirs.lst")), QStringList{folder});
    QCOMPARE(m_page->SearchLV->Model()->Count(), 1);
    QCOMPARE(m_page->SearchLV->Model()->Result(0).folder, folder);
}

void TstGuiSearch::emptyFolderTextSaysNoPath()
{
    MakePage();
    m_page->ComboBox1->setEditText(QString());
    m_page->ComboBox2->setEditText("*.txt");
    m_page->StartSFBtnClick();
    QCOMPARE(m_dialogs.Messages(), QStringList{"Не задан путь"});
    QVERIFY(m_page->StartSFBtn->isEnabled());
    // No worker means that the search was refused before a thread was made.
    QVERIFY(!m_page->Finder1->Worker());
    // The mask was valid, yet it is not stored: a refused search leaves the histories alone.
    QVERIFY(!QFileInfo::exists(m_program->File("SF_Files.lst")));
}

void TstGuiSearch::emptyMaskDoesNothing()
{
    MakePage();
    m_page->ComboBox2->setEditText(QString());
    m_page->StartSFBtnClick();
    // An empty mask is passed over in silence, unlike an empty folder, which is reported.
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(!m_page->Finder1->Worker());
}

void TstGuiSearch::sizeBounds_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QStringList>("expected");
    // The files without the folder fdir, which sizeBounds adds itself when the lower bound lets it
    // through.
    const QStringList all{"f20.5", "f20.6", "f9.4", "f9.5"};
    // Sizes are rounded to whole KB before they are compared. 9626 bytes are 9.4 and become 9,
    // below the bound; 9728 are 9.5 and become 10; 20992 are 20.5 and go to the even 20; 21094 are
    // 20.6 and become 21, above it.
    QTest::newRow("10 to 20 inclusive, halves to even") << "10"
                                                        << "20" << QStringList{"f20.5", "f9.5"};
    // Same values as the row before. The end of the tag makes MakePage use the main window.
    QTest::newRow("10 to 20 in the window") << "10"
                                            << "20" << QStringList{"f20.5", "f9.5"};
    QTest::newRow("letters in the window") << "abc"
                                           << "x1" << all;
    // With an upper bound of 0 the file of 21 KB is found as well.
    QTest::newRow("upper 0 is no bound") << "10"
                                         << "0" << QStringList{"f20.5", "f20.6", "f9.5"};
    QTest::newRow("letters count as 0") << "abc"
                                        << "x1" << all;
    // The number does not fit into 32 bits. It must turn into no bound, not into a wrapped or a
    // largest value.
    QTest::newRow("too large counts as 0") << "99999999999"
                                           << "" << all;
    QTest::newRow("negative lower bound") << "-5"
                                          << "" << all;
    // Every file passes a bound of 1 KB, so the missing folder is the one difference from an
    // unbounded search.
    QTest::newRow("lower bound drops folders") << "1"
                                               << "" << all;
}

void TstGuiSearch::sizeBounds()
{
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QStringList, expected);
    const QString folder = m_data->MakeDir("sizes");
    m_data->MakeDir("sizes/fdir");
    m_data->MakeFile("sizes/f9.4", QByteArray(9626, 'a'));
    m_data->MakeFile("sizes/f9.5", QByteArray(9728, 'a'));
    m_data->MakeFile("sizes/f20.5", QByteArray(20992, 'a'));
    m_data->MakeFile("sizes/f20.6", QByteArray(21094, 'a'));
    MakePage();
    m_page->Edit1->setText(lower);
    m_page->Edit2->setText(upper);
    // The mask matches the folder fdir too, so the bounds alone decide whether it is found.
    QVERIFY(Search(folder, "f*"));
    QStringList found;
    for (int i = 0; i < m_page->SearchLV->Model()->Count(); ++i)
        found.append(m_page->SearchLV->Model()->Result(i).caption);
    // The order of the walk is not part of the test, so both lists are sorted before they are
    // compared.
    found.sort();
    // Reads the bound as the page understood it. For "abc", "-5" and the number that is too large
    // it is 0 or less, so the folder is expected; for 10 and 1 it is not.
    if (lower.isEmpty() || m_page->LowerBound() <= 0)
        expected.append("fdir"); // a folder has the size 0
    expected.sort();
    QCOMPARE(found, expected);
}

void TstGuiSearch::resultTexts()
{
    const QString folder = m_data->MakeDir("texts");
    // 1536 bytes are 1.5 KB and are shown as 2; the 511 bytes of a.txt are just under one half and
    // are shown as 0.
    m_data->MakeFile("texts/sub/b.txt", QByteArray(1536, 'b'));
    m_data->MakeFile("texts/a.txt", QByteArray(511, 'a'));
    MakePage();
    QVERIFY(Search(folder, "*"));
    const TSearchModel *model = m_page->SearchLV->Model();
    QCOMPARE(model->Count(), 3);
    // Finds the row by caption each time, as the order of the results is not fixed.
    const auto text = [&](const QString &caption, int column) {
        return model->data(model->index(Row(caption), column), Qt::DisplayRole).toString();
    };
    QCOMPARE(text("a.txt", 1), QStringLiteral("0 KB"));
    QCOMPARE(text("a.txt", 2), folder);
    QCOMPARE(text("b.txt", 1), QStringLiteral("2 KB"));
    // The path column shows the folder the file lies in, not the folder the search began in.
    QCOMPARE(text("b.txt", 2), folder + "sub/");
    QCOMPARE(text("sub", 1), QString());
    // The folder sub counts as a found item, so the number is 3 for two files.
    QCOMPARE(m_page->StatusText(), QStringLiteral("Найдено файлов 3"));
}

void TstGuiSearch::completionAndStopKeepTheCount()
{
    const QString folder = m_data->MakeDir("wide");
    // 300 folders with 20 files give 6000 results, enough for the search to be still running when
    // the fiftieth arrives.
    for (int d = 0; d < 300; ++d)
        for (int f = 0; f < 20; ++f)
            m_data->MakeFile(QStringLiteral("wide/d%1/f%2.txt").arg(d).arg(f));
    MakePage();
    m_page->ComboBox1->setEditText(folder);
    m_page->ComboBox2->setEditText("*.txt");
    bool stopped = false;
    int countAtStop = -1;
    // The page's own handler is kept and called first in the wrapper below, so the page counts as
    // usual and the test can act at an exact number.
    auto original = m_page->Finder1->OnFileFound;
    m_page->Finder1->OnFileFound = [&](QObject *s, const QString &d, const TSearchRec &r) {
        original(s, d, r);
        // Stop is clicked from within the report of result 50. Results already on their way must
        // then be discarded, or the count would go past 50.
        if (!stopped && m_page->SearchLV->Model()->Count() == 50) {
            stopped = true;
            m_page->StopSFBtn->click();
            countAtStop = m_page->SearchLV->Model()->Count();
        }
    };
    m_page->StartSFBtnClick();
    // Checked right after the click handler returns: the search runs in a worker, and the buttons
    // have to change over at once.
    QVERIFY(!m_page->StartSFBtn->isEnabled());
    QVERIFY(m_page->StopSFBtn->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(stopped, 30000);
    QCOMPARE(m_page->StatusText(), QStringLiteral("Найдено файлов 50"));
    QVERIFY(m_page->StartSFBtn->isEnabled());
    QVERIFY(!m_page->StopSFBtn->isEnabled());
    // The buttons change back at the stop itself, while the worker may need a moment to end, so
    // its end is waited for.
    QTRY_VERIFY(m_page->Finder1->Worker()->isFinished());
    // The rows already reported still have to reach the view after the stop.
    QTRY_COMPARE(m_page->SearchLV->model()->rowCount(), countAtStop);
    QCOMPARE(m_page->SearchLV->Model()->Count(), 50);
    QCOMPARE(m_page->StatusText(), QStringLiteral("Найдено файлов 50"));

    // The same search to its end reports every file.
    m_page->Finder1->OnFileFound = original;
    // The original handler is back in place, as the wrapper refers to locals of this function. The
    // new search also has to start from an empty list, or the count would be above 6000.
    QVERIFY(Search(folder, "*.txt"));
    QCOMPARE(m_page->SearchLV->Model()->Count(), 6000);
    QCOMPARE(m_page->StatusText(), QStringLiteral("Найдено файлов 6000"));
}

void TstGuiSearch::networkSearch()
{
    MakePage();
    m_page->NetRB->click();
    m_page->ComboBox2->setEditText("*.txt");
    m_page->StartSFBtnClick();
    QCOMPARE(m_dialogs.Messages(),
             QStringList{"Перед поиском в сети, ее необходимо просканировать"});

    m_host.scanEmpty = false;
    // Shares whose names end in $ are left out. These two are the only ones, so no folder remains
    // and the search is refused with the message for a missing path.
    m_host.shares = {{"127.0.0.9", "C$"}, {"127.0.0.9", "ADMIN$"}};
    m_page->StartSFBtnClick();
    QCOMPARE(m_dialogs.Messages().last(), QStringLiteral("Не задан путь"));
    QVERIFY(!m_page->Finder1->Worker());

    // One share of each kind on the first host and a second host: C$ drops out and two addresses
    // remain, in the order of the scan.
    m_host.shares = {{"127.0.0.9", "C$"}, {"127.0.0.9", "public"}, {"127.0.0.10", "data"}};
    m_page->StartSFBtnClick();
    QCOMPARE(m_page->Finder1->Directoryes(),
             (QStringList{"smb://127.0.0.9/public/", "smb://127.0.0.10/data/"}));
    // Nothing serves on these loopback addresses, so the walk ends by itself with no results.
    QTRY_VERIFY(m_page->StartSFBtn->isEnabled());
    QCOMPARE(m_page->StatusText(), QStringLiteral("Найдено файлов 0"));
    // A network search leaves the folder history alone.
    QVERIFY(!QFileInfo::exists(m_program->File("SF_Dirs.lst")));
    // The mask history is kept for both kinds of search.
    QCOMPARE(FileLines(m_program->File("SF_Files.lst")), QStringList{"*.txt"});
}

void TstGuiSearch::browseAndBack()
{
    MakePage();
    const QString chosen = m_data->MakeDir("picked");
    // The dialog answers without a final slash, and the page has to add it before the folder goes
    // into the box.
    m_dialogs.folders.push_back(chosen.chopped(1));
    m_page->SpeedButton4->click();
    QCOMPARE(m_dialogs.shown.last().text, QStringLiteral("Выбери путь"));
    QCOMPARE(m_page->ComboBox1->currentText(), chosen);
    // No value stands for a cancelled dialog; the folder in the box must stay.
    m_dialogs.folders.push_back(std::nullopt);
    m_page->SpeedButton4Click();
    QCOMPARE(m_page->ComboBox1->currentText(), chosen);
    m_page->SpeedButton5->click();
    QCOMPARE(m_host.calls, QStringList{"ShowLeftPane"});
}

void TstGuiSearch::radioButtons()
{
    MakePage();
    m_page->NetRB->click();
    QVERIFY(!m_page->ComboBox1->isEnabled());
    QVERIFY(!m_page->SpeedButton4->isEnabled());
    // The disabled box takes the colour of the buttons, so that it looks disabled; switching back
    // below must restore white.
    QCOMPARE(m_page->ComboBox1->palette().color(QPalette::Base),
             m_page->ComboBox1->palette().color(QPalette::Button));
    m_page->DirRB->click();
    QVERIFY(m_page->ComboBox1->isEnabled());
    QVERIFY(m_page->SpeedButton4->isEnabled());
    QCOMPARE(m_page->ComboBox1->palette().color(QPalette::Base), QColor(Qt::white));
}

void TstGuiSearch::openAndOpenFolder()
{
    const QString folder = m_data->MakeDir("open");
    m_data->MakeFile("open/doc.txt", "x");
    MakePage();
    m_page->N1Click(); // nothing selected: nothing happens
    QVERIFY(m_shell.calls.isEmpty());
    QVERIFY(Search(folder, "*.txt"));
    Select("doc.txt");
    m_page->N1->trigger();
    // Opens the folder of the result. The shell gets the folder path, while the command before it
    // passes the file.
    m_page->N14->trigger();
    QCOMPARE(m_shell.calls.size(), 2);
    QCOMPARE(m_shell.calls[0].what, QStringLiteral("open"));
    QCOMPARE(m_shell.calls[0].path, folder + "doc.txt");
    QCOMPARE(m_shell.calls[1].what, QStringLiteral("folder"));
    QCOMPARE(m_shell.calls[1].path, folder);
}

void TstGuiSearch::openWithItems()
{
    const QString folder = m_data->MakeDir("with");
    m_data->MakeFile("with/doc.txt", "x");
    // Set before MakePage, since the submenu is filled when the page is built.
    m_host.openWith = {"/usr/bin/editor", "/opt/viewer"};
    MakePage();
    const QList<QAction *> items = m_page->N24->actions();
    QCOMPARE(items.size(), 4);
    // The item shows the last part of the program's path; the full path is what the shell gets
    // when it is triggered.
    QCOMPARE(items[2]->text(), QStringLiteral("editor"));
    QCOMPARE(items[3]->text(), QStringLiteral("viewer"));
    QVERIFY(Search(folder, "*.txt"));
    Select("doc.txt");
    items[3]->trigger();
    QCOMPARE(m_shell.calls.size(), 1);
    QCOMPARE(m_shell.calls[0].what, QStringLiteral("openwith"));
    QCOMPARE(m_shell.calls[0].program, QStringLiteral("/opt/viewer"));
    QCOMPARE(m_shell.calls[0].path, folder + "doc.txt");
}

void TstGuiSearch::renameFolderResultDoesNothing()
{
    const QString folder = m_data->MakeDir("ren");
    m_data->MakeDir("ren/folder");
    MakePage();
    QVERIFY(Search(folder, "*"));
    Select("folder");
    // Consent and a new name are both waiting, so a rename would go through if the command
    // accepted folders. The test would otherwise pass just because nothing had been answered.
    m_dialogs.messageAnswers = {Mb::IdOk};
    m_dialogs.inputs = {QStringLiteral("renamed")};
    m_page->N23->trigger();
    QVERIFY(QFileInfo(folder + "folder").isDir());
    QVERIFY(!QFileInfo::exists(folder + "renamed"));
    QCOMPARE(m_page->SearchLV->Model()->Result(0).caption, QStringLiteral("folder"));
}

void TstGuiSearch::renameFile_data()
{
    QTest::addColumn<int>("confirm");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("caption");
    QTest::newRow("renamed") << int(Mb::IdOk) << "new.txt"
                             << "new.txt";
    QTest::newRow("cancelled question") << int(Mb::IdCancel) << "new.txt"
                                        << "old.txt";
    QTest::newRow("same name") << int(Mb::IdOk) << "old.txt"
                               << "old.txt";
    QTest::newRow("empty name") << int(Mb::IdOk) << ""
                                << "old.txt";
    // Without a check of the name, this answer would move the file to the parent folder;
    // renameFile looks for it there.
    QTest::newRow("name with a slash") << int(Mb::IdOk) << "../out.txt"
                                       << "old.txt";
    // other.txt exists in the same folder, and a plain rename on a POSIX system would replace it.
    QTest::newRow("existing name is kept") << int(Mb::IdOk) << "other.txt"
                                           << "old.txt";
}

void TstGuiSearch::renameFile()
{
    QFETCH(int, confirm);
    QFETCH(QString, answer);
    QFETCH(QString, caption);
    const QString folder = m_data->MakeDir("rf");
    m_data->MakeFile("rf/old.txt", "old");
    m_data->MakeFile("other.txt", "other");
    QVERIFY(QFile::copy(m_data->File("other.txt"), folder + "other.txt"));
    MakePage();
    // The mask is the full name, so there is one result and it can be read as result 0 afterwards.
    QVERIFY(Search(folder, "old.txt"));
    Select("old.txt");
    m_dialogs.messageAnswers = {confirm};
    m_dialogs.inputs = {answer};
    m_page->N23Click();
    QCOMPARE(m_dialogs.shown.first().text,
             QStringLiteral("Вы уверены, что хотите переименовать файл?"));
    QCOMPARE(m_dialogs.shown.first().caption, QStringLiteral("Переименование"));
    // The new name is asked for only after the first question was confirmed, and the box starts
    // with the present name.
    if (confirm == Mb::IdOk) {
        QCOMPARE(m_dialogs.shown[1].caption, QStringLiteral("Переименование"));
        QCOMPARE(m_dialogs.shown[1].text, QStringLiteral("Введите новое имя"));
        QCOMPARE(m_dialogs.shown[1].initial, QStringLiteral("old.txt"));
    }
    QCOMPARE(m_page->SearchLV->Model()->Result(0).caption, caption);
    QVERIFY(QFileInfo::exists(folder + caption));
    // Two files in every case: a rename keeps the number, and a refused one must neither lose the
    // old file nor overwrite the other.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    QVERIFY(!QFileInfo::exists(m_data->Path() + "out.txt"));
    QCOMPARE(m_dialogs.shown.size(), confirm == Mb::IdOk ? 2 : 1); // failures say nothing
}

void TstGuiSearch::copyToCopiesUnderItsOwnName()
{
    const QString folder = m_data->MakeDir("src");
    m_data->MakeFile("src/file.bin", "payload");
    m_data->MakeDir("src/adir");
    const QString target = m_data->MakeDir("target");
    MakePage();
    QVERIFY(Search(folder, "*"));
    // A folder is among the results of "*", so it can be selected, but the command must end before
    // it asks for a target.
    Select("adir");
    m_page->N11Click(); // folders do not qualify
    QVERIFY(m_dialogs.shown.isEmpty());
    Select("file.bin");
    m_dialogs.folders.push_back(target.chopped(1));
    m_page->N11->trigger();
    QCOMPARE(m_dialogs.shown.last().text, QStringLiteral("Куда копировать?"));
    // The host gets the full source path and the target folder with its slash put back. The host
    // adds the file name.
    QCOMPARE(m_host.calls, QStringList{"CopyFileDir " + folder + "file.bin -> " + target});
    QFile copy(target + "file.bin");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("payload"));
}

void TstGuiSearch::f5WithoutFocusDoesNothing()
{
    const QString folder = m_data->MakeDir("f5");
    m_data->MakeFile("f5/a.txt", "a");
    MakePage();
    QVERIFY(Search(folder, "*.txt"));
    Select("a.txt");
    m_root->activateWindow();
    // The result stays selected while the focus goes to a text box, so a selection alone must not
    // be enough for the copy.
    m_page->Edit3->setFocus();
    QTRY_VERIFY(m_page->Edit3->hasFocus());
    // The command is called directly, as pressing F5 in the text box would test the key and not
    // the condition.
    m_host.CopyBtnClick();
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(m_host.calls, QStringList{"CopyBtnClick"});
    QVERIFY(!QFileInfo::exists(m_host.rightPath + "a.txt"));
}

void TstGuiSearch::f5WithFocusCopiesIntoRightPane()
{
    const QString folder = m_data->MakeDir("f5b");
    m_data->MakeFile("f5b/a.txt", "a");
    MakePage();
    QVERIFY(Search(folder, "*.txt"));
    Select("a.txt");
    FocusList();
    QString right = m_host.rightPath;
    right.chop(1); // the path box without "/": one is added
    m_host.rightPath = right;
    // The first F5 is refused and the second confirmed, so both ways are seen on the same file.
    m_dialogs.messageAnswers = {Mb::IdNo, Mb::IdYes};
    QTest::keyClick(m_page->SearchLV, Qt::Key_F5);
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown[0].text, QStringLiteral("копируемый файл:\r\ra.txt"));
    QCOMPARE(m_dialogs.shown[0].caption, QStringLiteral("Подтверждаете копирование?"));
    QCOMPARE(m_dialogs.shown[0].flags, int(Mb::YesNo));
    QVERIFY(!QFileInfo::exists(right + "/a.txt"));
    QTest::keyClick(m_page->SearchLV, Qt::Key_F5);
    QVERIFY(QFileInfo::exists(right + "/a.txt"));
    // The refused copy leaves just its command in the list. After the confirmed one the right pane
    // is listed again, with the path as the host gave it, without the slash added for the copy.
    QCOMPARE(m_host.calls, (QStringList{"CopyBtnClick", "CopyBtnClick",
                                        "CopyFileDir " + folder + "a.txt -> " + right + "/",
                                        "ListRightPane " + right}));
    // A right path that is no folder: nothing is asked.
    m_host.rightPath = right + "/missing";
    m_page->SearchCopy();
    // Still the two questions from before: the missing folder ends the command before it asks.
    QCOMPARE(m_dialogs.shown.size(), 2);
}

void TstGuiSearch::deleteBranch()
{
    const QString folder = m_data->MakeDir("del");
    m_data->MakeFile("del/a.txt", "a");
    m_data->MakeFile("del/b.txt", "b");
    MakePage();
    QVERIFY(Search(folder, "*.txt"));
    Select("a.txt");
    m_page->Edit3->setFocus();
    QVERIFY(!m_page->SearchDelete()); // no focus: the panes' branch runs
    FocusList();
    // The Delete key gets the No and the menu command the Yes, so the file has to survive the
    // first and go with the second.
    m_dialogs.messageAnswers = {Mb::IdNo, Mb::IdYes};
    QTest::keyClick(m_page->SearchLV, Qt::Key_Delete);
    QCOMPARE(m_dialogs.shown[0].text, QStringLiteral("удаляемый файл:\r\ra.txt"));
    QCOMPARE(m_dialogs.shown[0].caption, QStringLiteral("Подтверждаете удаление файлов?"));
    QVERIFY(QFileInfo::exists(folder + "a.txt"));
    QCOMPARE(m_page->SearchLV->Model()->Count(), 2);
    // Selected afresh, so the second attempt does not depend on what the refused one left
    // selected.
    Select("a.txt");
    m_page->N22->trigger();
    QVERIFY(!QFileInfo::exists(folder + "a.txt"));
    QCOMPARE(m_page->SearchLV->Model()->Count(), 1);
    QCOMPARE(m_page->SearchLV->Model()->Result(0).caption, QStringLiteral("b.txt"));
    // Key and menu both go through the host's command, and no "panes delete" stands between them:
    // the page took both.
    QCOMPARE(m_host.calls, (QStringList{"DelBtnClick", "DelBtnClick"}));
}

void TstGuiSearch::clickAndKeysFeedTheViewer()
{
    const QString folder = m_data->MakeDir("view");
    m_data->MakeFile("view/a.txt", "a");
    m_data->MakeFile("view/b.txt", "b");
    m_data->MakeDir("view/c.dir");
    MakePage();
    QVERIFY(Search(folder, "*"));
    Select("a.txt");
    m_page->SearchLVClick();
    QVERIFY(m_host.calls.isEmpty()); // the viewer is hidden
    m_host.viewerShown = true;
    const QRect rect =
        m_page->SearchLV->visualRect(m_page->SearchLV->model()->index(Row("b.txt"), 0));
    // A real mouse click in the middle of the row, sent to the viewport, which is where an item
    // view receives the mouse.
    QTest::mouseClick(m_page->SearchLV->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(m_host.calls, QStringList{"ViewFile " + folder + "b.txt"});
    Select("c.dir");
    m_page->SearchLVKeyUp(Qt::Key_Down, {});
    QCOMPARE(m_host.calls.size(), 1); // a folder is no file to view
    Select("a.txt");
    // Left does not move between the results, so it must not load the file again. Only the Up that
    // follows adds a call, which makes two in all.
    m_page->SearchLVKeyUp(Qt::Key_Left, {});
    m_page->SearchLVKeyUp(Qt::Key_Up, {});
    QCOMPARE(m_host.calls.last(), "ViewFile " + folder + "a.txt");
    QCOMPARE(m_host.calls.size(), 2);
}

void TstGuiSearch::keysRunTheirCommands()
{
    const QString folder = m_data->MakeDir("keys");
    m_data->MakeFile("keys/a.txt", "a");
    MakePage();
    QVERIFY(Search(folder, "*.txt"));
    Select("a.txt");
    FocusList();
    // Return opens the result through the shell, while the two keys below go to the host.
    QTest::keyClick(m_page->SearchLV, Qt::Key_Return);
    QCOMPARE(m_shell.calls.size(), 1);
    QCOMPARE(m_shell.calls[0].path, folder + "a.txt");
    QTest::keyClick(m_page->SearchLV, Qt::Key_F3);
    QTest::keyClick(m_page->SearchLV, Qt::Key_F6);
    // F3 is passed on without a path, so the host has to find the file itself. F6 names it.
    QCOMPARE(m_host.calls, (QStringList{"FastSeeBtnClick", "ViewFileAsText " + folder + "a.txt"}));
}

void TstGuiSearch::undecodableNameIsRefused()
{
    const QString folder = m_data->MakeDir("odd");
    // A lone 0xff byte is not valid UTF-8, so a QString cannot hold this name without loss. The
    // file is therefore made with the system call and not with QFile.
    const QByteArray odd = QFile::encodeName(folder) + "bad\xff.txt";
    const int fd = open(odd.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    close(fd);
    MakePage();
    QVERIFY(Search(folder, "*.txt"));
    QCOMPARE(m_page->SearchLV->Model()->Count(), 1);
    // The result keeps the name as the system gave it, byte for byte, beside the text that is
    // shown.
    QCOMPARE(m_page->SearchLV->Model()->Result(0).NativePath(), odd);
    // Selected by position, because the caption of such a name is not something a test should rely
    // on.
    m_page->SearchLV->setCurrentIndex(m_page->SearchLV->model()->index(0, 0));
    m_page->N1Click();
    QVERIFY(m_shell.calls.isEmpty()); // another name would be opened
    QCOMPARE(m_dialogs.Messages().size(), 1);
    // Rename works on the bytes themselves.
    m_dialogs.messageAnswers = {Mb::IdOk};
    m_dialogs.inputs = {QStringLiteral("good.txt")};
    m_page->N23Click();
    QVERIFY(QFileInfo::exists(folder + "good.txt"));
    // access takes the raw bytes, which a Qt call could not pass on. The old name must be gone, so
    // the file was renamed and not copied.
    QVERIFY(access(odd.constData(), F_OK) != 0);
}

void TstGuiSearch::destroyingThePageDuringASearch()
{
    const QString folder = m_data->MakeDir("gone");
    // 4000 files keep the worker busy while the page is destroyed.
    for (int d = 0; d < 200; ++d)
        for (int f = 0; f < 20; ++f)
            m_data->MakeFile(QStringLiteral("gone/d%1/f%2.txt").arg(d).arg(f));
    MakePage();
    m_page->ComboBox1->setEditText(folder);
    m_page->ComboBox2->setEditText("*");
    m_page->StartSFBtnClick();
    // Waits for the first sign of progress, so the page is not destroyed before the worker has
    // begun.
    QTRY_VERIFY(!m_page->StatusText().isEmpty());
    m_root.reset(); // the page stops its worker and waits for it
    m_page = nullptr;
    // Delivers what the worker had queued. A result still addressed to the destroyed page would
    // show up here.
    QCoreApplication::processEvents();
}

void TstGuiSearch::UseWindowPage()
{
    // Points into the test's local TAppFixture, which is gone when the test function returns.
    // Until cleanup clears the pointer, nothing may use it.
    m_page = Find<TSearchPage>();
}

// Does for the main window what FocusList does for the bare page, for whichever widget is given.
void TstGuiSearch::FocusInWindow(QWidget *widget)
{
    MainForm->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(widget->hasFocus());
}

void TstGuiSearch::windowSearchFromAPane()
{
    const QString folder = m_data->MakeDir("win");
    m_data->MakeFile("win/a.txt", QByteArray(9728, 'a'));
    m_data->MakeFile("win/sub/b.TXT", QByteArray(30000, 'b'));
    m_data->MakeFile("win/c.dat", "c");
    // This fixture brings its own program folder, dialogs and shell, so these tests look at app
    // and not at the members m_program, m_dialogs and m_shell.
    TAppFixture app;
    UseWindowPage();
    FocusInWindow(PaneList(0));
    // F4 in a pane list is the way to the search page that is tested here; other tests use the
    // button.
    QTest::keyClick(PaneList(0), Qt::Key_F4);
    QCOMPARE(Halves().Left(), TLeftPage::Search);

    QString typed = folder;
    typed.chop(1);
    // The typed characters are added to what is in the field, so the default text has to go first.
    m_page->ComboBox1->lineEdit()->clear();
    FocusInWindow(m_page->ComboBox1);
    QTest::keyClicks(m_page->ComboBox1, typed);
    m_page->ComboBox2->lineEdit()->clear();
    QTest::keyClicks(m_page->ComboBox2, "*.txt");
    QTest::keyClicks(m_page->Edit2, "20");
    QTest::mouseClick(m_page->StartSFBtn, Qt::LeftButton);
    QTRY_VERIFY(m_page->StartSFBtn->isEnabled());
    QTRY_COMPARE(m_page->SearchLV->model()->rowCount(), 1); // b.TXT is 29 KB, above 20
    QCOMPARE(m_page->SearchLV->Model()->Result(0).Path(), folder + "a.txt");
    // 9728 bytes are 9.5 KB and round to the even 10, which is also within the upper bound of 20.
    QCOMPARE(m_page->SearchLV->model()->index(0, 1).data().toString(), QStringLiteral("10 KB"));
    QCOMPARE(m_page->StatusText(), QStringLiteral("Найдено файлов 1"));
    QCOMPARE(m_page->ComboBox1->currentText(), folder);
    QCOMPARE(FileLines(app.programDir.File("SF_Dirs.lst")), QStringList{folder});
    QCOMPARE(FileLines(app.programDir.File("SF_Files.lst")), QStringList{"*.txt"});

    QTest::mouseClick(m_page->SpeedButton5, Qt::LeftButton);
    QCOMPARE(Halves().Left(), TLeftPage::Files);
}

void TstGuiSearch::windowF5CopiesTheFocusedResult()
{
    const QString folder = m_data->MakeDir("wf5");
    m_data->MakeFile("wf5/a.txt", "payload");
    const QString right = m_data->MakeDir("wf5right");
    m_data->MakeFile("wf5right/keep.dat");
    TAppFixture app;
    UseWindowPage();
    TPane &pane = Pane(1);
    // A mask that hides a.txt: if the pane were listed with it after the copy, the new file would
    // not appear.
    pane.MaskBox()->setText("*.dat");
    pane.GetFileList(right, "*.dat");
    QCOMPARE(Captions(pane.LV()), (QStringList{"[..]", "keep.dat"}));
    Find<QToolButton>("SFbtn")->click();
    QVERIFY(Search(folder, "*.txt"));
    Select("a.txt");

    // The focus elsewhere: neither the result nor a pane selection is copied, nothing asked.
    FocusInWindow(m_page->Edit3);
    // The button of the main window is clicked while a text box has the focus, with a result still
    // selected.
    QTest::mouseClick(Find<QToolButton>("CopyBtn"), Qt::LeftButton);
    QVERIFY(app.dialogs.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(right + "a.txt"));

    FocusInWindow(m_page->SearchLV);
    app.dialogs.messageAnswers = {Mb::IdYes};
    QTest::keyClick(m_page->SearchLV, Qt::Key_F5);
    QCOMPARE(app.dialogs.Messages().size(), 1);
    QCOMPARE(app.dialogs.shown[0].text, QStringLiteral("копируемый файл:\r\ra.txt"));
    // Waited for, since the copy need not be finished when the key press returns.
    QTRY_VERIFY(QFileInfo::exists(right + "a.txt"));
    // The seven bytes of "payload", so the copy is complete and not just a created file.
    QCOMPARE(QFileInfo(right + "a.txt").size(), qint64(7));
    // Listed again with an empty mask, not the pane's own "*.dat".
    QTRY_COMPARE(Captions(pane.LV()), (QStringList{"[..]", "a.txt", "keep.dat"}));
    QCOMPARE(pane.MaskBox()->text(), QStringLiteral("*.dat"));
}

void TstGuiSearch::windowF5CopiesIntoTheListedFolder()
{
    const QString folder = m_data->MakeDir("wf5l");
    m_data->MakeFile("wf5l/a.txt", "payload");
    const QString right = m_data->MakeDir("wf5lright") + "/";
    const QString typed = m_data->MakeDir("wf5ltyped") + "/";
    TAppFixture app;
    UseWindowPage();
    TPane &pane = Pane(1);
    pane.GetFileList(right, "*.*");
    Find<QToolButton>("SFbtn")->click();
    QVERIFY(Search(folder, "*.txt"));
    Select("a.txt");
    // Another folder typed into the right path box, never confirmed.
    PanePathBox(1)->setText(typed);
    FocusInWindow(m_page->SearchLV);
    app.dialogs.messageAnswers = {Mb::IdYes};
    QTest::keyClick(m_page->SearchLV, Qt::Key_F5);
    QCOMPARE(app.dialogs.Messages().size(), 1);
    QTRY_VERIFY(QFileInfo::exists(right + "a.txt"));
    // The copy goes to the folder the pane lists, not to the text waiting in its box.
    QVERIFY(!QFileInfo::exists(typed + "a.txt"));
    QCOMPARE(pane.Folder(), right);
    QTRY_COMPARE(Captions(pane.LV()), (QStringList{"[..]", "a.txt"}));
}

void TstGuiSearch::windowDeleteTakesOnlyTheResult()
{
    const QString folder = m_data->MakeDir("wdel");
    m_data->MakeFile("wdel/a.txt", "a");
    m_data->MakeFile("wdel/b.txt", "b");
    TAppFixture app;
    UseWindowPage();
    // The left pane lists the same folder, so both lists hold a.txt and the focus has to decide
    // whose command it is.
    Pane(0).GetFileList(folder, "*.*");
    const QStringList leftBefore = Captions(PaneList(0));
    Find<QToolButton>("SFbtn")->click();
    QVERIFY(Search(folder, "*.txt"));
    Select("a.txt");
    FocusInWindow(m_page->SearchLV);
    app.dialogs.messageAnswers = {Mb::IdYes};
    QTest::keyClick(m_page->SearchLV, Qt::Key_Delete);
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown[0].text, QStringLiteral("удаляемый файл:\r\ra.txt"));
    QCOMPARE(app.dialogs.shown[0].caption, QStringLiteral("Подтверждаете удаление файлов?"));
    QVERIFY(!QFileInfo::exists(folder + "a.txt"));
    QVERIFY(QFileInfo::exists(folder + "b.txt"));
    QCOMPARE(m_page->SearchLV->Model()->Count(), 1);
    // The file is gone from the disk, yet the pane still lists it: the search branch removes its
    // own result and does not refresh the pane.
    QCOMPARE(Captions(PaneList(0)), leftBefore); // the pane is not touched

    // With the focus in a pane the command is the pane's: its own question.
    const int row = ::Row(PaneList(0), "b.txt");
    QVERIFY(row >= 0);
    PaneList(0)->setCurrentIndex(PaneList(0)->model()->index(row, 0));
    FocusInWindow(PaneList(0));
    // Answered with No, because the question itself is what tells the pane's command from the
    // page's; b.txt has to survive.
    app.dialogs.messageAnswers = {Mb::IdNo};
    QTest::mouseClick(Find<QToolButton>("DelBtn"), Qt::LeftButton);
    QCOMPARE(app.dialogs.shown.size(), 2);
    QVERIFY(app.dialogs.shown[1].text.startsWith(QStringLiteral("удаляемые файлы:")));
    QVERIFY(QFileInfo::exists(folder + "b.txt"));
}

void TstGuiSearch::windowCopyToUsesTheCopyEngine()
{
    const QString folder = m_data->MakeDir("wcopyto");
    m_data->MakeFile("wcopyto/file.bin", "payload");
    m_data->MakeDir("wcopyto/dir");
    const QString target = m_data->MakeDir("wcopyto-target");
    TAppFixture app;
    UseWindowPage();
    Find<QToolButton>("SFbtn")->click();
    QVERIFY(Search(folder, "*"));
    Select("dir");
    m_page->N11->trigger();
    QVERIFY(app.dialogs.shown.isEmpty()); // a folder result is not copied
    Select("file.bin");
    // The one folder the dialog will give. The folder result above must not have used a question,
    // or this would not be the first one shown.
    app.dialogs.folders = {target};
    m_page->N11->trigger();
    QCOMPARE(app.dialogs.shown[0].text, QStringLiteral("Куда копировать?"));
    // The copy engine may still be at work when the command returns.
    QTRY_VERIFY(QFileInfo::exists(target + "file.bin"));
    QFile copy(target + "file.bin");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("payload"));
}

void TstGuiSearch::windowClosingStopsTheSearch()
{
    const QString folder = m_data->MakeDir("wclose");
    for (int d = 0; d < 200; ++d)
        for (int f = 0; f < 20; ++f)
            m_data->MakeFile(QStringLiteral("wclose/d%1/f%2.txt").arg(d).arg(f));
    TAppFixture app;
    UseWindowPage();
    Find<QToolButton>("SFbtn")->click();
    m_page->ComboBox1->setEditText(folder);
    m_page->ComboBox2->setEditText("*");
    m_page->StartSFBtnClick();
    // Makes sure that the search is under way, so that close really meets a running worker.
    QTRY_VERIFY(!m_page->StatusText().isEmpty());
    MainForm->close();
    // The worker ended before close returned, and no result comes after it.
    QVERIFY(!m_page->Finder1->Running());
    QVERIFY(m_page->Finder1->Worker()->isFinished());
    // The page still exists after close and is back in its resting state.
    QVERIFY(m_page->StartSFBtn->isEnabled());
    const int count = m_page->SearchLV->Model()->Count();
    // Gives late reports the chance to arrive; the count taken before must not change.
    QCoreApplication::processEvents();
    QCOMPARE(m_page->SearchLV->Model()->Count(), count);
}

void TstGuiSearch::windowViewerFollowsTheResults()
{
    const QString folder = m_data->MakeDir("wview");
    m_data->MakeFile("wview/a.txt", "first text");
    m_data->MakeFile("wview/b.txt", "second text");
    m_data->MakeFile("wview/data.bin", "plain bytes");
    TAppFixture app;
    UseWindowPage();
    Find<QToolButton>("SFbtn")->click();
    QVERIFY(Search(folder, "*"));
    // The viewer page does not exist until it is asked for, so Find on the next line needs this
    // call before it.
    Halves().Page(TRightPage::Viewer); // built when first reached
    TViewerPage &viewer = *Find<TViewerPage>();
    Select("a.txt");
    FocusInWindow(m_page->SearchLV);
    // F3 opens the viewer on the selected result.
    QTest::keyClick(m_page->SearchLV, Qt::Key_F3);
    QCOMPARE(Halves().Right(), TRightPage::Viewer);
    // Waited for, so the test does not depend on the text being loaded when the key press returns.
    QTRY_COMPARE(viewer.memo1->toPlainText(), QStringLiteral("first text"));
    // A click on another result makes the open viewer follow it.
    const QRect rect =
        m_page->SearchLV->visualRect(m_page->SearchLV->model()->index(Row("b.txt"), 0));
    QTest::mouseClick(m_page->SearchLV->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_COMPARE(viewer.memo1->toPlainText(), QStringLiteral("second text"));
    // F6 shows a file of any kind as text.
    Select("data.bin");
    FocusInWindow(m_page->SearchLV);
    QTest::keyClick(m_page->SearchLV, Qt::Key_F6);
    QTRY_COMPARE(viewer.memo1->toPlainText(), QStringLiteral("plain bytes"));
}

void TstGuiSearch::windowOpenWithTakesTheResult()
{
    const QString folder = m_data->MakeDir("wopen");
    m_data->MakeFile("wopen/doc.txt", "x");
    const QString program = m_data->MakeFile("tools/viewer", "#!/bin/sh\n");
    // The program has to be executable to be a real candidate for opening files.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    TAppFixture app([&](const QString &programDir) {
        QFile list(programDir + "OpenWith.lst");
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Written in the callback, before the windows read the list and build the submenu.
        list.write(QFile::encodeName(program) + "\r\n");
    });
    UseWindowPage();
    // One submenu for the window, in its designed place after "Открыть".
    QCOMPARE(m_page->N24, Find<QMenu>("N24"));
    QCOMPARE(m_page->SearchPM->actions().at(1), m_page->N24->menuAction());
    const QList<QAction *> items = m_page->N24->actions();
    // The two fixed items and the one program from the list.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[2]->text(), QStringLiteral("viewer"));
    items[2]->trigger(); // no result selected: nothing is started
    QVERIFY(app.shell.calls.isEmpty());
    Find<QToolButton>("SFbtn")->click();
    QVERIFY(Search(folder, "*.txt"));
    Select("doc.txt");
    items[2]->trigger();
    QCOMPARE(app.shell.calls.size(), 1);
    QCOMPARE(app.shell.calls[0].what, QStringLiteral("openwith"));
    // The full path from the list file, not the short name that the menu shows.
    QCOMPARE(app.shell.calls[0].program, program);
    QCOMPARE(app.shell.calls[0].path, folder + "doc.txt");
}

// The scan tree is filled as a scan leaves it; no host is asked by the page. The hosts are
// loopback addresses where nothing serves, so the walk of their shares finds nothing at once.
void TstGuiSearch::windowNetworkSearchReadsTheScanTree()
{
    TAppFixture app;
    UseWindowPage();
    Find<QToolButton>("SFbtn")->click();
    m_page->NetRB->click();
    QVERIFY(!m_page->ComboBox1->isEnabled());
    m_page->ComboBox2->setEditText("*.txt");
    QTest::mouseClick(m_page->StartSFBtn, Qt::LeftButton);
    QCOMPARE(app.dialogs.Messages(),
             QStringList{"Перед поиском в сети, ее необходимо просканировать"});

    Halves().Page(TLeftPage::Scan); // built when first reached
    QTreeWidget *tree = Find<TNetPage>()->tvResult;
    // A host is a top item and its shares are its children, which is how the page reads the tree.
    // The tree owns the items, so nothing is deleted here.
    auto *host = new QTreeWidgetItem(tree, QStringList{"127.0.0.9"});
    new QTreeWidgetItem(host, QStringList{"C$"});
    new QTreeWidgetItem(host, QStringList{"ADMIN$"});
    QTest::mouseClick(m_page->StartSFBtn, Qt::LeftButton);
    // The tree is no longer empty, so the first message is not repeated. Both shares end in $,
    // which leaves no folder to search.
    QCOMPARE(app.dialogs.Messages().last(), QStringLiteral("Не задан путь"));
    QVERIFY(!m_page->Finder1->Worker());

    // Added to the same host beside the two that are skipped, so the page has to read the tree
    // again at each start.
    new QTreeWidgetItem(host, QStringList{"docs"});
    auto *beta = new QTreeWidgetItem(tree, QStringList{"127.0.0.10"});
    new QTreeWidgetItem(beta, QStringList{"music"});
    QTest::mouseClick(m_page->StartSFBtn, Qt::LeftButton);
    QCOMPARE(m_page->Finder1->Directoryes(),
             (QStringList{"smb://127.0.0.9/docs/", "smb://127.0.0.10/music/"}));
    QTRY_VERIFY(m_page->StartSFBtn->isEnabled());
    QCOMPARE(m_page->StatusText(), QStringLiteral("Найдено файлов 0"));
    // The two refused starts gave one message each, and the search that ran gave none.
    QCOMPARE(app.dialogs.Messages().size(), 2);
    // The folder history is left alone by a network search.
    QVERIFY(!QFileInfo::exists(app.programDir.File("SF_Dirs.lst")));
}

QTEST_MAIN(TstGuiSearch)
#include "tst_gui_search.moc"
