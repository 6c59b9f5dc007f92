/*
 * Starts the application's main window afresh in each test and checks what it builds at once, what
 * it leaves until first use, and how its two halves switch pages. The window, the panes, the
 * options and the page halves are reached through globals such as MainForm, Pane(), Options() and
 * Halves(), so a test makes its TAppFixture before it touches them. A test that needs files in
 * place at start hands the fixture a function, which gets the folder to write them in. Messages
 * and program starts are read back from app.dialogs and app.shell, so a test can also prove that
 * nothing was asked or started.
 */
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TOpenFolder.h"
#include "fileops/TAskCopyFrm.h"
#include "fileops/TAttribFrm.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "ftp/TFtpPage.h"
#include "netscan/TNetPage.h"
#include "panes/TDriveBar.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "quicklaunch/TFastRunBar.h"
#include "quicklaunch/TFastRunFrm.h"
#include "search/TSearchPage.h"
#include "settings/TOptions.h"
#include "settings/TSetUpForm.h"
#include "viewer/TViewerPage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitTestApplication(); }

    void startsWithBothPanesListed()
    {
        TAppFixture app;
        QCOMPARE(MainForm->windowTitle(), QStringLiteral("Tavrix"));
        // The designed size, less what the screen lacks: the window is always wholly on it.
        const QRect area = MainForm->screen()->availableGeometry();
        // frameGeometry() counts the title bar and borders and size() does not, so the difference
        // is what the decorations add in each direction.
        const QSize frame = MainForm->frameGeometry().size() - MainForm->size();
        // boundedTo() takes the smaller value of width and height separately. With 800x600
        // available and a frame adding 10x30, the limit is 790x570 and the expected size 790x479:
        // the width gives way, the designed height stays.
        QCOMPARE(MainForm->size(), QSize(824, 479).boundedTo(area.size() - frame));
        QVERIFY(area.contains(MainForm->frameGeometry()));
        auto *left = MainForm->findChild<TPaneView *>(QStringLiteral("LeftLV"));
        auto *right = MainForm->findChild<TPaneView *>(QStringLiteral("RightLV"));
        QVERIFY(left && right);
        QCOMPARE(MainForm->findChild<QLineEdit *>(QStringLiteral("LPath"))->text(),
                 QStringLiteral("/"));
        // The left pane has to start on "/" exactly; for the right one any folder will do, as long
        // as its path box is filled and its list has entries.
        QVERIFY(!PanePathBox(1)->text().isEmpty());
        QVERIFY(left->Count() > 0);
        QVERIFY(right->Count() > 0);
        // "/" has no parent entry; folders come first.
        QVERIFY(left->Model()->Entry(0).IsFolder());
        QVERIFY(!left->Model()->Entry(0).IsParent());
        QVERIFY(!Pane(0).DriveBtns().isEmpty());
        // The checked drive button has to agree with the folder listed: the left pane stands on
        // "/", so its first button is the one pressed and belongs to the drive mounted there.
        QVERIFY(Pane(0).DriveBtns().first()->isChecked());
        QCOMPARE(Pane(0).DriveBar().DriveOf(Pane(0).DriveBtns().first())->mountPoint,
                 QStringLiteral("/"));
        QVERIFY(Pane(0).DSLab()->text().startsWith(QStringLiteral("Total=")));
        QVERIFY(Pane(0).DSLab()->text().contains(QStringLiteral(", Free=")));
        QVERIFY(Pane(1).DSLab()->text().startsWith(QStringLiteral("Total=")));
        // Secondary windows exist, hidden, with their captions.
        QCOMPARE(AttribFrm->windowTitle(), QStringLiteral("Аттрибуты"));
        QCOMPARE(FastRunFrm->windowTitle(), QStringLiteral("Быстрый запуск"));
        QCOMPARE(SetUpForm->windowTitle(), QStringLiteral("SetUpForm"));
        QCOMPARE(AskCopyFrm->windowTitle(), QStringLiteral("Копирование..."));
        // Reaching a window through its global builds it if need be, so this shows that building
        // one does not show it.
        QVERIFY(!AttribFrm->isVisible() && !SetUpForm->isVisible() && !AskCopyFrm->isVisible());
        // The fixture was given no settings file, so the extension lists have to be the built-in
        // ones.
        QCOMPARE(Options().ImageExts, TOptions::DefaultImageExts);
        QCOMPARE(Options().VideoExts, TOptions::DefaultVideoExts);
    }

    // The shown window has built none of the secondary windows; the settings window, built at
    // its first use, shows the options as they are then, not as the file had them.
    void secondaryWindowsAreBuiltOnFirstUse()
    {
        // Runs before the window reads its settings. The folder name is used as a plain prefix, so
        // it has to end with a slash. The file is closed when ini goes out of scope, which puts
        // the text on disk in time. A failing QVERIFY leaves only this function, not the test.
        TAppFixture app([](const QString &dir) {
            QFile ini(dir + QStringLiteral("Tavrix.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Sets]\nCopywithOS=0\nDeleteBasket=1\n");
        });
        // Made() asks without building, while the use of SetUpForm further down builds it, so
        // these checks have to come first.
        QVERIFY(!AttribFrm.Made() && !FastRunFrm.Made() && !SetUpForm.Made() && !AskCopyFrm.Made());
        // Searching the window's children by object name also catches a form that was built by
        // some way other than its global.
        for (const char *name : {"AttribFrm", "FastRunFrm", "SetUpForm", "AskCopyFrm"})
            QVERIFY2(!MainForm->findChild<QWidget *>(QString::fromLatin1(name)), name);
        QVERIFY(!Options().CopywithOS);
        QVERIFY(Options().DeleteBasket);
        // The file said 1 and the option is now false. If the form took its state from the file,
        // CheckBox2 would be checked below; unchecked, it proves that the form reads Options()
        // when it is built.
        Options().DeleteBasket = false;
        QVERIFY(!SetUpForm->CheckBox1->isChecked());
        QVERIFY(!SetUpForm->CheckBox2->isChecked());
        // Equal lists mean exactly one settings form under the main window, and that it is the
        // object the global points to.
        QCOMPARE(MainForm->findChildren<TSetUpForm *>(), QList<TSetUpForm *>{SetUpForm});
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // The scan, viewer and FTP pages are built when first shown, by the window's buttons as by
    // the halves, each once, on its own page widget.
    void pagesAreBuiltWhenFirstShown()
    {
        TAppFixture app;
        // Built() only asks, whereas Page() and Show() may build the page, so the tests for "not
        // yet" have to stand before any of those calls.
        QVERIFY(!Halves().Built(TLeftPage::Scan));
        QVERIFY(!Halves().Built(TRightPage::Viewer));
        QVERIFY(!Halves().Built(TRightPage::Ftp));
        QVERIFY(MainForm->findChildren<TNetPage *>().isEmpty());
        QVERIFY(MainForm->findChildren<TViewerPage *>().isEmpty());
        QVERIFY(MainForm->findChildren<TFtpPage *>().isEmpty());
        Find<QToolButton>("ftpbtn")->click();
        QVERIFY(Halves().Built(TRightPage::Ftp));
        QCOMPARE(Find<TFtpPage>()->ftpport->text(), QStringLiteral("21"));
        // Being an ancestor is what matters here: the controls have to sit on the half's own page
        // widget, not merely exist somewhere in the window.
        QVERIFY(Halves().Page(TRightPage::Ftp)->isAncestorOf(Find<TFtpPage>()->FTPLV));
        Find<QToolButton>("NetSearch")->click();
        QVERIFY(Halves().Built(TLeftPage::Scan));
        QVERIFY(Halves().Page(TLeftPage::Scan)->isAncestorOf(Find<TNetPage>()->tvResult));
        // The viewer is shown, left and shown again. A page built anew at each showing would leave
        // two TViewerPage objects, and the count below would be 2.
        Halves().Show(TRightPage::Viewer);
        Halves().Show(TRightPage::Files);
        Halves().Show(TRightPage::Viewer);
        QCOMPARE(MainForm->findChildren<TViewerPage *>().size(), 1);
        QVERIFY(Halves().Page(TRightPage::Viewer)->isAncestorOf(Find<TViewerPage>()->memo1));
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // The FTP page reads its saved logins when first shown: a list that cannot be read is told
    // then, and the page shows all the same.
    void anUnreadableLoginListIsToldWhenTheFtpPageFirstShows()
    {
        // A folder bearing the list's file name cannot be opened as a file. Unlike missing read
        // permission, this also fails for root, so the test does not depend on who runs it.
        TAppFixture app(
            [](const QString &dir) { QVERIFY(QDir().mkpath(dir + QStringLiteral("lpmem.lst"))); });
        // Nothing may be reported yet: the page that reads the list has not been built.
        QVERIFY(app.dialogs.Errors().isEmpty());
        Find<QToolButton>("ftpbtn")->click();
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QCOMPARE(Halves().Right(), TRightPage::Ftp);
        QCOMPARE(Find<TFtpPage>()->ftpport->text(), QStringLiteral("21"));
    }

    // Checks identity as well as number: the search page and the copier have to hold the same
    // picker and prompt as the main window, since a private second copy would work alike and go
    // unnoticed.
    void singleObjectsAreShared()
    {
        TAppFixture app;
        // One folder picker, one overwrite prompt and one media timer, each used by all who
        // need it.
        const QList<TOpenFolder *> pickers =
            MainForm->findChildren<TOpenFolder *>(QStringLiteral("OpenFolder1"));
        QCOMPARE(pickers.size(), 1);
        QCOMPARE(Find<TSearchPage>()->OpenFolder1, pickers.first());
        QCOMPARE(Find<TCopier>()->Form()->Prompt(), AskCopyFrm);
        QCOMPARE(MainForm->findChildren<TAskCopyFrm *>().size(), 1);
        Halves().Page(TRightPage::Viewer); // the viewer is built when first reached
        QCOMPARE(MainForm->findChildren<QTimer *>(QStringLiteral("MediaTimer")).size(), 1);
    }

    // One row per button: object name, x within its parent in pixels, and tooltip. Literals
    // streamed into a row are stored as QString from UTF-8, which the Cyrillic hints rely on.
    void toolbarAndMenusCarryTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("hint");
        QTest::newRow("refresh") << "RefreshBtn" << 4 << "Обновить";
        QTest::newRow("copy") << "CopyBtn" << 35 << "Копировать";
        QTest::newRow("delete") << "DelBtn" << 60 << "Удалить";
        QTest::newRow("attributes") << "AttrBtn" << 85 << "Атрибуты";
        QTest::newRow("search") << "SFbtn" << 115 << "Поиск файлов";
        QTest::newRow("view") << "FastSeeBtn" << 140 << "Быстрый просмотр";
        QTest::newRow("scan") << "NetSearch" << 165 << "Сканирование сети";
        QTest::newRow("run") << "ExecBtn" << 219 << "Выполнить";
        QTest::newRow("control") << "ContrBtn" << 244 << "Панель управления";
        QTest::newRow("display") << "DeskBtn" << 269 << "Свойства экрана";
        QTest::newRow("registry") << "RegBtn" << 294 << "Редактор реестра";
        QTest::newRow("setup") << "SetupBtn" << 323 << "Настройка";
        QTest::newRow("move") << "MoveBtn" << 354 << "Переместить";
    }
    void toolbarAndMenusCarryTheirNames()
    {
        QFETCH(QString, name);
        QFETCH(int, x);
        QFETCH(QString, hint);
        TAppFixture app(nullptr, false);
        auto *b = MainForm->findChild<QToolButton *>(name);
        QVERIFY(b);
        QCOMPARE(b->x(), x);
        QCOMPARE(b->size(), QSize(23, 22));
        QCOMPARE(b->toolTip(), hint);
    }

    // Each name is looked up below its own menu, so an action that exists but belongs to the other
    // menu counts as missing. QVERIFY2 prints the name, as the loop alone would not tell which one
    // failed.
    void paneMenusHaveEveryItem()
    {
        TAppFixture app(nullptr, false);
        const QStringList left = {"N8",   "N5",           "N10", "N7", "OpenRmenu", "N20", "N13",
                                  "ZIP1", "AttribChange", "N2",  "N4", "N16",       "N38"};
        for (const QString &n : left)
            QVERIFY2(Find<QMenu>("PopupMenu1")->findChild<QAction *>(n), qPrintable(n));
        const QStringList right = {"MenuItem2",  "MenuItem3",  "MenuItem4", "MenuItem9",
                                   "N19",        "MenuItem11", "ZIP3",      "MenuItem13",
                                   "MenuItem14", "MenuItem16", "N18",       "N37"};
        for (const QString &n : right)
            QVERIFY2(Find<QMenu>("PopupMenu2")->findChild<QAction *>(n), qPrintable(n));
        QCOMPARE(Find<QAction>("N8")->text(), QStringLiteral("Октрыть"));
        // The item has to exist, as the loop above found it, yet stay hidden in this state.
        QVERIFY(!Find<QAction>("OpenRmenu")->isVisible());
        QCOMPARE(Find<QMenu>("PopupMenu1")->defaultAction(), Find<QAction>("N8"));
        QCOMPARE(Find<TFastRunBar>()->N27->text(), QStringLiteral("Настройка быстрого запуска"));
        QCOMPARE(Find<QAction>("N28")->text(), QStringLiteral("Справка"));
        QCOMPARE(Find<QAction>("N30")->text(), QStringLiteral("О программе"));
        QCOMPARE(Find<QTimer>("Timer1")->interval(), 9000);
        QVERIFY(Find<QTimer>("Timer1")->isActive());
        Halves().Page(TRightPage::Ftp); // the FTP page is built when first reached
        QCOMPARE(Find<TFtpPage>()->ftpport->text(), QStringLiteral("21"));
        QCOMPARE(Find<TFtpPage>()->FtpUN->currentText(), QStringLiteral("anonymous"));
        QVERIFY(Find<TFtpPage>()->ftpPWD->currentText().contains(QLatin1Char('@')));
    }

    // Integer division decides the odd width: at 901 both halves are 450 wide, the right one
    // starts at 450, and one pixel is left over at the edge. 640 also shows that the window can be
    // made narrower than its designed 824.
    void resizeKeepsHalvesEqual()
    {
        TAppFixture app;
        for (const int w : {900, 901, 640}) {
            MainForm->resize(w, 500);
            // Waits for the resize to reach the layout. The right half is then compared at once,
            // so both have to be placed in the same pass.
            QTRY_COMPARE(Find<QStackedWidget>("LeftPC")->width(), w / 2);
            QCOMPARE(Find<QStackedWidget>("RightPC")->width(), w / 2);
            QCOMPARE(Find<QStackedWidget>("RightPC")->x(), w / 2);
        }
    }

    // The key is sent to the file list, not to the window, so F1 has to work while a pane has the
    // focus. The empty shell list shows that nothing was opened in place of the missing file.
    void helpWithoutFileSaysSo()
    {
        TAppFixture app;
        PaneList(0)->setFocus();
        QTest::keyClick(PaneList(0), Qt::Key_F1);
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral("Файл справки не найден")});
        QVERIFY(app.shell.calls.isEmpty());
    }

    void pageCommandsSwitchPages()
    {
        TAppFixture app;
        Find<QToolButton>("SFbtn")->click();
        QCOMPARE(Halves().Left(), TLeftPage::Search);
        Find<QToolButton>("NetSearch")->click();
        QCOMPARE(Halves().Left(), TLeftPage::Scan);
        // The button works as a switch: a second click leads to the files page, not back to the
        // search page that was shown before the scan.
        Find<QToolButton>("NetSearch")->click();
        QCOMPARE(Halves().Left(), TLeftPage::Files);
        Find<QToolButton>("ftpbtn")->click();
        QCOMPARE(Halves().Right(), TRightPage::Ftp);
        Find<QToolButton>("FastSeeBtn")->click();
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        // The same holds on the right: the viewer had replaced the FTP page, but switching it off
        // gives the files.
        Find<QToolButton>("FastSeeBtn")->click();
        QCOMPARE(Halves().Right(), TRightPage::Files);
    }

    // Each named page is the designer's page of its half, shown and told as that page.
    void halvesShowTheirNamedPages()
    {
        TAppFixture app;
        // Files comes last in both tables, so it is reached by a real switch from another page and
        // the window ends on its file lists.
        const std::pair<TLeftPage, const char *> left[] = {{TLeftPage::Search, "SFTab"},
                                                           {TLeftPage::Scan, "NetTab"},
                                                           {TLeftPage::Files, "FileTab"}};
        for (const auto &[page, name] : left) {
            Halves().Show(page);
            QCOMPARE(Find<QStackedWidget>("LeftPC")->currentWidget(), Find<QWidget>(name));
            QCOMPARE(Halves().Page(page), Find<QWidget>(name));
            QCOMPARE(Halves().Left(), page);
            QVERIFY(Halves().Shows(page));
        }
        const std::pair<TRightPage, const char *> right[] = {{TRightPage::Viewer, "ViewTab"},
                                                             {TRightPage::Ftp, "ftptab"},
                                                             {TRightPage::Files, "FilesTab"}};
        for (const auto &[page, name] : right) {
            Halves().Show(page);
            QCOMPARE(Find<QStackedWidget>("RightPC")->currentWidget(), Find<QWidget>(name));
            QCOMPARE(Halves().Page(page), Find<QWidget>(name));
            QCOMPARE(Halves().Right(), page);
            QVERIFY(Halves().Shows(page));
        }
    }
};

// Supplies main() with a QApplication and runs the private slots. The moc output is included after
// it because a class with Q_OBJECT defined in a .cpp needs it in the same unit.
QTEST_MAIN(TestMainWindow)
#include "tst_gui_mainwindow.moc"
