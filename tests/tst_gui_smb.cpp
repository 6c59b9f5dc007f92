// File commands on shares in the real main window, against a real smbd in the test's own
// network namespace: copying with both engines both ways, the replace question, rename, new
// folder and attributes, and the error box with the server's reason when the share refuses.
#include "ModalScript.h"
#include "TestSupport.h"
#include "Undeletable.h"
#include "ViewerFixtures.h"
#include "smb/SmbFiles.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "fileops/TAskCopyFrm.h"
#include "fileops/TAttribFrm.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "fileops/TPropertiesFrm.h"
#include "netscan/TNetPage.h"
#include "panes/PaneTexts.h"
#include "panes/TDragSource.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Attributes.h"
#include "platform/Shell.h"
#include "search/SearchLogic.h"
#include "search/TSearchModel.h"
#include "search/TSearchPage.h"
#include "settings/TSetUpForm.h"
#include "smb/TSmbClient.h"
#include "viewer/TGifView.h"
#include "viewer/TImageView.h"
#include "viewer/TViewerPage.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMimeData>
#include <QMouseEvent>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace SmbFixture;

namespace {

/// Presses a button of the copy window's replace prompt when it shows.
class TPromptAnswerer : public QObject
{
public:
    // Button 1 or 3 picks that button; any other number picks Btn4. Polling starts here, so create
    // the object before the copy starts and keep it in scope until the copy ends.
    explicit TPromptAnswerer(int button)
        : m_button(button)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            TAskCopyFrm *prompt = Find<TCopier>()->Form()->Prompt();
            if (!prompt->isVisible())
                return;
            // The text is taken before the click, while the prompt still shows this question. A
            // second prompt would add a second entry, which the test's count would catch.
            questions.append(prompt->Label1->text());
            (m_button == 1 ? prompt->Btn1 : m_button == 3 ? prompt->Btn3 : prompt->Btn4)->click();
        });
        m_poll.start(5);
    }
    QStringList questions;

private:
    int m_button;
    QTimer m_poll;
};

/// Takes the URLs the desktop would open.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by name through QDesktopServices::setUrlHandler, so it has to remain a slot with this
    // signature.
    void Take(const QUrl &url) { urls.append(url); }
};

// Delivers one mouse event synchronously. The position is local to the target and the global one
// is derived from it. Qt names no causing button for a move, hence NoButton there; "buttons" is
// the state after the event, so a release passes NoButton.
void SendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// One server serves the whole class, while each test gets a new main window and its own folder on
// the guest share. Tests set up and check files directly in the local folders behind the shares,
// so a result does not depend on the SMB code that is being tested.
class TestGuiSmb : public QObject
{
    Q_OBJECT
    std::unique_ptr<TSmbServer> m_server;
    // Holds the main window with its scripted dialogs and recording shell; made anew for each
    // test, so queued answers and shown boxes do not leak into the next.
    std::unique_ptr<TAppFixture> m_app;
    QString m_share, m_ro; // local folders of smb://alpha/guest/ and smb://alpha/ro/
    int m_case = 0;

    /// A fresh folder on the guest share: its local path and its URL, both ending in "/".
    QString Fresh(QString &url) { return FreshOnGuest(m_share, m_case, url); }

private slots:
    // Starts the server with a guest share and a second one that refuses writes. If it cannot
    // start, the skip here skips the whole class and gives the reason.
    void initTestCase()
    {
        InitTestApplication();
        QString why;
        m_server =
            StartServer(why, {{QStringLiteral("guest")}, {QStringLiteral("ro"), {}, true, false}});
        if (!m_server)
            QSKIP(qPrintable(why));
        // Folder numbers follow the order of the share list above: 0 is guest, 1 is ro.
        m_share = m_server->Folder(0);
        m_ro = m_server->Folder(1);
        // Written straight to the folder on disk, since the share itself refuses writes. Several
        // tests rely on this file staying in place under this name.
        MakeFile(m_ro + "fixed.txt", "fixed");
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() { m_app = std::make_unique<TAppFixture>(); }
    void cleanup() { m_app.reset(); }

    void copyCommandWithAShareBothEnginesBothWays_data()
    {
        QTest::addColumn<bool>("os");
        QTest::addColumn<bool>("toShare");
        QTest::newRow("system copy, to the share") << true << true;
        QTest::newRow("system copy, from the share") << true << false;
        QTest::newRow("own copy, to the share") << false << true;
        QTest::newRow("own copy, from the share") << false << false;
    }
    // Builds a source tree, copies a selection from the left pane to the right with F5, and
    // compares both trees by name and content.
    void copyCommandWithAShareBothEnginesBothWays()
    {
        QFETCH(bool, os);
        QFETCH(bool, toShare);
        // Ticked means the system copy, unticked the program's own engine.
        SetUpForm->CheckBox1->setChecked(os);
        QString url;
        const QString shareDir = Fresh(url);
        TTestDir localDir;
        // The source is a plain local path in both directions; for a copy from the share it is the
        // folder behind the share.
        const QString from = toShare ? localDir.Path() : shareDir;
        MakeFile(from + "a.txt", Noise(70001, 1));
        // 6 << 20 is 6291456 bytes, and the name mixes Cyrillic with a space inside a subfolder,
        // so one file covers size, encoding and nesting.
        MakeFile(from + "sub/Вложенный файл.bin", Noise(6 << 20, 2));
        OpenUp(from + "sub");
        MakeFile(from + "left.txt", "not selected");

        // The share in the right pane, the local folder in the left.
        Pane(1).GetFileList(toShare ? url : localDir.Path(), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        TPaneView *source = toShare ? PaneList(0) : PaneList(1);
        if (toShare)
            QVERIFY(ShowAndSelect(source, localDir.Path(), {"a.txt", "sub"}));
        else
            QVERIFY(ShowAndSelect(PaneList(0), url, {"a.txt", "sub"}));
        if (!toShare) {
            // From the share: the share in the left pane, the local folder in the right.
            source = PaneList(0);
        }
        // Queued before the key press, because the copy question is answered from this list as
        // soon as it is asked.
        m_app->dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(source, Qt::Key_F5);
        // The default wait of five seconds could be too short for the 6 MiB file over the network,
        // so this one allows a minute.
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);
        // The one box is the copy question; an error or a second question would raise the count.
        QCOMPARE(m_app->dialogs.shown.size(), 1);
        QVERIFY2(m_app->dialogs.Errors().isEmpty(), qPrintable(m_app->dialogs.Errors().join('\n')));
        const QString to = toShare ? shareDir : localDir.Path();
        // The map goes from relative path to content, so a missing, extra or damaged file in a
        // subfolder shows up in the comparison too.
        QMap<QString, QByteArray> expected = Tree(from);
        expected.remove("left.txt");
        QMap<QString, QByteArray> got = Tree(to);
        got.remove("left.txt");
        QCOMPARE(got, expected);
        // The receiving pane is listed again and shows the copies.
        QTRY_VERIFY(Captions(PaneList(1)).contains("a.txt"));
        // No wait is needed here: the listing that brought "a.txt" brings "sub" as well.
        QVERIFY(Captions(PaneList(1)).contains("sub"));
    }

    void theReplaceQuestionOnAShare_data()
    {
        QTest::addColumn<bool>("os");
        QTest::addColumn<bool>("replace");
        QTest::newRow("system copy, replace") << true << true;
        QTest::newRow("system copy, skip") << true << false;
        QTest::newRow("own copy, replace") << false << true;
        QTest::newRow("own copy, skip") << false << false;
    }
    // Copies a file onto one of the same name. The two engines ask in different places: the system
    // copy through the dialogs object, the own engine through the prompt in its copy window.
    void theReplaceQuestionOnAShare()
    {
        QFETCH(bool, os);
        QFETCH(bool, replace);
        SetUpForm->CheckBox1->setChecked(os);
        QString url;
        const QString shareDir = Fresh(url);
        // Different contents on the two sides let the final read tell a replaced file from a
        // skipped one.
        MakeFile(shareDir + "same.txt", "old on the share");
        TTestDir localDir;
        MakeFile(localDir.Path() + "same.txt", "new from here");
        Pane(1).GetFileList(url, QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        QVERIFY(ShowAndSelect(PaneList(0), localDir.Path(), {"same.txt"}));
        m_app->dialogs.messageAnswers = {Mb::IdYes};
        // Answers are prepared for both engines, and the one in use takes its own: 1 on the prompt
        // stands for replace and 3 for skip.
        m_app->dialogs.replaceAnswers = {replace ? Mb::IdReplace : Mb::IdSkip};
        TPromptAnswerer prompt(replace ? 1 : 3);
        Find<QToolButton>("CopyBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);
        // Exactly one question is expected, from whichever place this engine uses.
        const QStringList asked = os ? m_app->dialogs.Replaces() : prompt.questions;
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains("same.txt"), qPrintable(asked.first()));
        QCOMPARE(ReadOrMissing(shareDir + "same.txt"),
                 replace ? QByteArray("new from here") : QByteArray("old on the share"));
        // The source must survive both answers, since this is a copy and not a move.
        QCOMPARE(ReadOrMissing(localDir.Path() + "same.txt"), QByteArray("new from here"));
    }

    // Renames from the left pane twice, first to a free name and then to a taken one. The second
    // step works on the result of the first.
    void renameOnAShare()
    {
        QString url;
        const QString shareDir = Fresh(url);
        MakeFile(shareDir + "old.txt", "o");
        MakeFile(shareDir + "taken.txt", "keep");
        QVERIFY(ShowAndSelect(PaneList(0), url, {"old.txt"}));
        // The row number is kept over both renames, so the checks below also show that the entry
        // is renamed in place and does not move.
        const int row = Row(PaneList(0), "old.txt");
        m_app->dialogs.inputs = {QStringLiteral("Новое имя.txt")};
        // The rename runs as a file job, so the trigger can return before the server has answered;
        // the wait below must come before any check.
        Find<QAction>("N2")->trigger();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QVERIFY(m_app->dialogs.Errors().isEmpty());
        QCOMPARE(ReadOrMissing(shareDir + "Новое имя.txt"), QByteArray("o"));
        QVERIFY(!QFileInfo::exists(shareDir + "old.txt"));
        QCOMPARE(PaneList(0)->Caption(row), QStringLiteral("Новое имя.txt"));

        // A taken name: the standard error box says why, and nothing changes.
        m_app->dialogs.inputs = {QStringLiteral("taken.txt")};
        Find<QAction>("N2")->trigger();
        QTRY_COMPARE(RunningFileJobs(), 0);
        // The first rename left no error, so this single one belongs to the second.
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        const QString error = m_app->dialogs.Errors().first();
        // The box names the file as it is called now, not the name that was asked for.
        QVERIFY2(error.contains(SystemErrorText(EEXIST)) && error.contains("Новое имя.txt"),
                 qPrintable(error));
        QCOMPARE(ReadOrMissing(shareDir + "taken.txt"), QByteArray("keep"));
        QCOMPARE(ReadOrMissing(shareDir + "Новое имя.txt"), QByteArray("o"));
        QCOMPARE(PaneList(0)->Caption(row), QStringLiteral("Новое имя.txt"));
    }

    void renameOnAReadOnlyShareShowsTheReason()
    {
        QVERIFY(ShowAndSelect(PaneList(1), "smb://alpha/ro/", {"fixed.txt"}));
        m_app->dialogs.inputs = {QStringLiteral("moved.txt")};
        // This is the right pane's rename; the test above uses the left pane's action.
        Find<QAction>("MenuItem14")->trigger();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        QVERIFY2(m_app->dialogs.Errors().first().contains(SystemErrorText(EACCES)),
                 qPrintable(m_app->dialogs.Errors().first()));
        // Checked on disk, so a pane that merely kept its old caption could not hide a rename that
        // went through.
        QVERIFY(QFileInfo::exists(m_ro + "fixed.txt"));
        QCOMPARE(PaneList(1)->Caption(Row(PaneList(1), "fixed.txt")), QStringLiteral("fixed.txt"));
    }

    // Makes a folder from the right pane, first on the guest share and then on the one that
    // refuses. Success moves the pane into the new folder; a refusal must leave it where it was.
    void newFolderOnAShare()
    {
        QString url;
        const QString shareDir = Fresh(url);
        Pane(1).GetFileList(url, QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        m_app->dialogs.inputs = {QStringLiteral("Новая папка")};
        Find<QAction>("N18")->trigger();
        QTRY_COMPARE(RunningFileJobs(), 0);
        // The finished job starts a new listing, and it has to end before the pane's folder is
        // compared.
        QVERIFY(ListingDone(PaneList(1)));
        QVERIFY(m_app->dialogs.Errors().isEmpty());
        QVERIFY(QFileInfo(shareDir + "Новая папка").isDir());
        // The pane goes into the new folder, as it does on a local disk.
        QCOMPARE(Pane(1).Folder(), url + QStringLiteral("Новая папка/"));

        // On a share that refuses, the error box says why.
        Pane(1).GetFileList(QStringLiteral("smb://alpha/ro/"), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        m_app->dialogs.inputs = {QStringLiteral("nope")};
        Find<QAction>("N18")->trigger();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QVERIFY(ListingDone(PaneList(1)));
        // The guest half showed no error, so a count of one means the refusal was reported once.
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        QVERIFY2(m_app->dialogs.Errors().first().contains(SystemErrorText(EACCES)),
                 qPrintable(m_app->dialogs.Errors().first()));
        QVERIFY(!QFileInfo::exists(m_ro + "nope"));
        // Entering "nope" regardless would leave the pane in a folder that does not exist.
        QCOMPARE(Pane(1).Folder(), QStringLiteral("smb://alpha/ro/"));
    }

    void attributesOnAShare()
    {
        QString url;
        const QString shareDir = Fresh(url);
        MakeFile(shareDir + "f.txt", "f");
        // Sets a known starting state through a separate client, so the ticks read from the window
        // below can be compared exactly.
        TSmbClient(5000, false).SetAttributes(url + "f.txt", faArchive);
        QVERIFY(ShowAndSelect(PaneList(0), url, {"f.txt"}));
        const int row = Row(PaneList(0), "f.txt");
        // Sub-column 3 holds the attribute letters.
        QCOMPARE(PaneList(0)->Model()->Entry(row).SubText(3), AttrLetters(faArchive));
        TModalScript script;
        QList<bool> ticks;
        // The step must be queued before the button is clicked: the window is modal, so the click
        // returns only after the step has closed it.
        script.Then<TAttribFrm>([&](TAttribFrm *w) {
            // The ticks are read first, before the script changes them.
            ticks = {w->CheckBox1->isChecked(), w->CheckBox2->isChecked(),
                     w->CheckBox3->isChecked(), w->CheckBox4->isChecked()};
            w->CheckBox2->setChecked(true);
            w->CheckBox1->setChecked(true);
            w->SpeedButton1->click();
        });
        Find<QToolButton>("AttrBtn")->click();
        QCOMPARE(script.Ran(), 1);
        // With just the archive bit set, the fourth box is the ticked one. Ticking the first two
        // then adds read-only and hidden to it, which gives the wanted value below.
        QCOMPARE(ticks, (QList<bool>{false, false, false, true}));
        QVERIFY(m_app->dialogs.Errors().isEmpty());
        const unsigned want = faReadOnly | faHidden | faArchive;
        // A fresh request to the server, not the pane's own idea of the file. The mask drops bits
        // outside 0x27, so others the server may report do not fail the comparison.
        QCOMPARE(TSmbClient(5000, false).Stat(url + "f.txt")->attributes & 0x27, want);
        // The same row must show the new letters without the test listing the folder again.
        QCOMPARE(PaneList(0)->Model()->Entry(row).SubText(3), AttrLetters(want));
    }

    // Walks one viewer through text, a picture, an animation, a file that is too big and a broken
    // picture, in that order. The last checks depend on what the earlier files left on screen.
    void theViewerReadsTextAndPicturesOnAShare()
    {
        QString url;
        const QString shareDir = Fresh(url);
        MakeFile(shareDir + "Заметки.txt", QStringLiteral("строка один\nстрока два\n").toUtf8());
        // 300 * 1024 is 307200 bytes, more than the text page accepts.
        MakeFile(shareDir + "big.txt", QByteArray(300 * 1024, 'x'));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        MakeFile(shareDir + "Снимок.png", png);
        // Each frame covers 8 by 6, so its array holds 48 bytes: zeros in the first frame, ones in
        // the second, against a palette of red and green.
        TTestGifFrame a{QRect(0, 0, 8, 6), 1, 5, -1, QByteArray(48, 0), {}, false};
        TTestGifFrame b{QRect(0, 0, 8, 6), 1, 5, -1, QByteArray(48, 1), {}, false};
        MakeFile(shareDir + "anim.gif",
                 ViewerFixtures::MakeGif(QSize(8, 6), {Qt::red, Qt::green}, {a, b}));
        MakeFile(shareDir + "broken.png", "not a picture");
        Halves().Page(TRightPage::Viewer); // built when first reached
        TViewerPage &viewer = *Find<TViewerPage>();
        // Selects a file and shows it. The first call finds the viewer closed and opens it with
        // F3; later calls find it open and send the list's click signal instead. A failed check in
        // here leaves just the lambda, but the test is still marked as failed.
        auto view = [&](const QString &name) {
            TPaneView *list = PaneList(0);
            const int row = Row(list, name);
            QVERIFY2(row >= 0, qPrintable(name));
            list->clearSelection();
            list->SetSelected(row, true);
            list->setCurrentIndex(list->model()->index(row, 0));
            if (!Halves().Shows(TRightPage::Viewer)) {
                list->setFocus();
                QTRY_VERIFY(list->hasFocus());
                QTest::keyClick(list, Qt::Key_F3);
            } else {
                emit PaneList(0)->Click();
            }
            // Reading from the share goes on after the key or click has been handled, so the
            // page's contents mean nothing until this turns false.
            QTRY_VERIFY(!viewer.IsReading());
        };
        // The empty selection just brings the folder into the pane; the lambda picks the files.
        QVERIFY(ShowAndSelect(PaneList(0), url, {}));
        view("Заметки.txt");
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        // Page 1 is text and page 0 is pictures; sound and video use page 2, as the next test
        // shows.
        QCOMPARE(viewer.ViewPC->currentIndex(), 1);
        QCOMPARE(viewer.memo1->toPlainText(), QStringLiteral("строка один\nстрока два\n"));
        view("Снимок.png");
        QCOMPARE(viewer.ViewPC->currentIndex(), 0);
        QVERIFY2(m_app->dialogs.Errors().isEmpty(), qPrintable(m_app->dialogs.Errors().join('\n')));
        QCOMPARE(viewer.ViewImage->Picture().size(), QSize(40, 30));
        QCOMPARE(viewer.ViewImage->Picture().pixelColor(3, 3), QColor(Qt::blue));
        view("anim.gif");
        QVERIFY(viewer.gif->Movie() && viewer.gif->Movie()->isValid());
        QCOMPARE(viewer.gif->Movie()->frameCount(), 2);
        // Nothing may have been reported so far, so the exact counts below belong to the two bad
        // files.
        QVERIFY(m_app->dialogs.Messages().isEmpty());
        QVERIFY(m_app->dialogs.Errors().isEmpty());

        // Too big for the text page, as on a local disk.
        view("big.txt");
        QCOMPARE(m_app->dialogs.Messages(),
                 QStringList{QStringLiteral("Файл слишком велик, для просмотра его как текст")});
        // A broken picture says so by its own name and keeps the picture shown before.
        view("broken.png");
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        QVERIFY2(m_app->dialogs.Errors().first().contains("broken.png"),
                 qPrintable(m_app->dialogs.Errors().first()));
        // The 40 by 30 picture is still "Снимок.png": the animation went to a view of its own and
        // did not replace it.
        QCOMPARE(viewer.ViewImage->Picture().size(), QSize(40, 30));
    }

    void soundAndVideoOnAShareShowTheLoadError_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("video") << "clip.avi"
                               << "Ошибка загрузки видео";
        QTest::newRow("sound") << "song.mp3"
                               << "Ошибка загрузки аудио";
    }
    // Opens a media file from the share with F3 and expects the load message, then pokes the
    // player controls to see that they cope without a loaded source.
    void soundAndVideoOnAShareShowTheLoadError()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QString url;
        const QString shareDir = Fresh(url);
        MakeFile(shareDir + name, Noise(4096, 5));
        QVERIFY(ShowAndSelect(PaneList(0), url, {name}));
        // Selecting the name is followed by making its row current, so that F3 has that file to
        // act on.
        PaneList(0)->setCurrentIndex(PaneList(0)->model()->index(Row(PaneList(0), name), 0));
        QTest::keyClick(PaneList(0), Qt::Key_F3);
        QTRY_VERIFY(!Find<TViewerPage>()->IsReading());
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        QCOMPARE(Find<TViewerPage>()->ViewPC->currentIndex(), 2);
        QCOMPARE(m_app->dialogs.Messages(), QStringList{message});
        const QMediaPlayer *player = Find<TViewerPage>()->MediaPlayer1;
        // Both states are accepted: no player object at all, or one that was never given a source.
        QVERIFY(!player || player->source().isEmpty());

        // The file name stays, the player may never have been made: the position timer, the
        // play button and the bar must not reach for it.
        TViewerPage &viewer = *Find<TViewerPage>();
        // The page keeps the full share URL as the file name, which is what could lead the
        // controls to assume a player exists.
        QCOMPARE(viewer.PlayerFileName(), url + name);
        // At 10 ms the position timer fires about five times in the 50 ms wait; at its usual 1000
        // ms it would not fire once. The interval is put back below.
        viewer.MediaTimer->setInterval(10);
        QTest::qWait(50);
        viewer.SpeedButton2->click();
        // Called directly, as if the position bar had been moved.
        viewer.PlayerTBValueChanged();
        viewer.MediaTimer->setInterval(1000);
        QVERIFY(!viewer.MediaPlayer1 || viewer.MediaPlayer1->source().isEmpty());
    }

    // First checks what the window passes to a recording shell, then puts the desktop's own shell
    // in place and checks the URLs that come out of it.
    void openAndOpenFolderHandTheShareUrlToTheDesktop()
    {
        QString url;
        const QString shareDir = Fresh(url);
        // The name has Cyrillic letters, spaces and a percent sign, each of which needs encoding
        // in a URL.
        const QString name = QStringLiteral("Отчёт 100% итог.txt");
        MakeFile(shareDir + name, "r");
        QVERIFY(ShowAndSelect(PaneList(0), url, {name}));
        Find<QAction>("N8")->trigger();
        Find<QAction>("N7")->trigger();
        QCOMPARE(m_app->shell.calls.size(), 2);
        QCOMPARE(m_app->shell.calls[0].what, QStringLiteral("open"));
        // At this level the path is still plain text with nothing encoded.
        QCOMPARE(m_app->shell.calls[0].path, url + name);
        QCOMPARE(m_app->shell.calls[1].what, QStringLiteral("folder"));
        QCOMPARE(m_app->shell.calls[1].path, url);

        // The desktop's own shell gives the opener a proper smb:// URL of those paths.
        TUrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("smb"), &catcher, "Take");
        SetShell(nullptr);
        // The result is stored and not checked at once, because a failed check returns from the
        // test and would leave the handler pointing at a destroyed catcher and the wrong shell in
        // use.
        const bool opened = Shell().Open(url + name) && Shell().OpenFolder(url);
        SetShell(&m_app->shell);
        QDesktopServices::unsetUrlHandler(QStringLiteral("smb"));
        QVERIFY(opened);
        QCOMPARE(catcher.urls.size(), 2);
        const QUrl file = catcher.urls[0];
        QCOMPARE(file.scheme(), QStringLiteral("smb"));
        QCOMPARE(file.host(), QStringLiteral("alpha"));
        QCOMPARE(file.path(), url.mid(11) + name);
        // The space becomes %20 and the percent sign %25, so "100% " turns into "100%25%20". A
        // percent sign left as it is would make the URL ambiguous.
        QVERIFY2(
            file.toString(QUrl::FullyEncoded).endsWith("%20100%25%20%D0%B8%D1%82%D0%BE%D0%B3.txt"),
            qPrintable(file.toString(QUrl::FullyEncoded)));
        QCOMPARE(catcher.urls[1].toString(), url);
    }

    // Drags a file and a folder out of the pane with synthetic mouse events and looks at the data
    // offered to the drop target.
    void aDragOffersShareUrls()
    {
        QString url;
        const QString shareDir = Fresh(url);
        MakeFile(shareDir + "a b.txt", "a");
        OpenUp(shareDir + "Папка");
        QList<QUrl> offered;
        QString text;
        // Takes the place of running the drag, which would wait for a real mouse. The data is
        // copied out here, while the drag object exists.
        TDragSource::SetRunner([&](QDrag *drag, Qt::DropActions, Qt::DropAction) {
            offered = drag->mimeData()->urls();
            text = drag->mimeData()->text();
            return Qt::CopyAction;
        });
        QVERIFY(ShowAndSelect(PaneList(0), url, {"a b.txt", "Папка"}));
        TPaneView *list = PaneList(0);
        const QPoint start =
            list->visualRect(list->Model()->index(Row(list, "a b.txt"), 0)).center();
        SendMouse(list->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
        // The move is 15 + 10 = 25 pixels by Manhattan length, above Qt's default drag distance of
        // 10, so it counts as a drag and not as a click.
        SendMouse(list->viewport(), QEvent::MouseMove, start + QPoint(15, 10), Qt::LeftButton);
        SendMouse(list->viewport(), QEvent::MouseButtonRelease, start + QPoint(15, 10),
                  Qt::NoButton);
        // The runner refers to this test's local variables, so it has to go before the function
        // can return; the checks come after it for that reason.
        TDragSource::SetRunner({});
        QCOMPARE(offered.size(), 2);
        // Compared as a set, since the order of the dragged entries does not matter.
        QSet<QString> urls;
        for (const QUrl &u : offered) {
            QCOMPARE(u.scheme(), QStringLiteral("smb"));
            urls.insert(u.toString());
        }
        QCOMPARE(urls, (QSet<QString>{url + "a b.txt", url + "Папка"}));
        QVERIFY(text.contains(url + "a b.txt"));
    }

    // Opens the properties window for a file, for a folder, and for a folder that has been removed
    // in the meantime.
    void propertiesShowWhatTheShareKnows()
    {
        QString url;
        const QString shareDir = Fresh(url);
        MakeFile(shareDir + "p.txt", Noise(70001, 3));
        {
            TSmbClient smb(5000, false);
            smb.SetAttributes(url + "p.txt", faHidden | faArchive);
            // A fixed time in the past cannot be confused with the moment the file was made. The
            // expected text below goes through the same conversion to local time.
            smb.SetModified(url + "p.txt", QDateTime::fromSecsSinceEpoch(1'300'000'000));
        }
        OpenUp(shareDir + "Папка");
        QVERIFY(ShowAndSelect(PaneList(0), url, {"p.txt"}));
        Find<QAction>("N20")->trigger();
        // The details are fetched from the server by a job, and the window can be counted on only
        // after that.
        QTRY_COMPARE(RunningFileJobs(), 0);
        const QList<TPropertiesFrm *> windows = MainForm->findChildren<TPropertiesFrm *>();
        QCOMPARE(windows.size(), 1);
        TPropertiesFrm *w = windows.first();
        QCOMPARE(w->NameLab->text(), QStringLiteral("p.txt"));
        QCOMPARE(w->FolderLab->text(), url);
        QCOMPARE(w->SizeLab->text(), PropertiesSizeText(70001));
        QCOMPARE(w->ModifiedLab->text(),
                 QDateTime::fromSecsSinceEpoch(1'300'000'000).toString("dd.MM.yyyy hh:mm:ss"));
        QCOMPARE(w->PermLab->text(), AttrLetters(faHidden | faArchive));
        QVERIFY(!w->TypeLab->text().isEmpty());
        // What a share does not tell is not shown.
        QVERIFY(!w->OwnerLab->isVisibleTo(w));
        QVERIFY(!w->GroupLab->isVisibleTo(w));
        QVERIFY(w->IsCounted());
        w->close();
        // A closed window is deleted a little later; without this wait it could still be counted
        // in the next step.
        QTRY_VERIFY(MainForm->findChildren<TPropertiesFrm *>().isEmpty());

        QVERIFY(ShowAndSelect(PaneList(0), url, {"Папка"}));
        Find<QAction>("N20")->trigger();
        QTRY_COMPARE(MainForm->findChildren<TPropertiesFrm *>().size(), 1);
        TPropertiesFrm *folder = MainForm->findChildren<TPropertiesFrm *>().first();
        QCOMPARE(folder->NameLab->text(), QStringLiteral("Папка"));
        QVERIFY(!folder->SizeLab->isVisibleTo(folder));
        folder->close();

        // An entry gone from the share opens nothing, as a vanished local one does.
        QDir(shareDir + "Папка").removeRecursively();
        // The earlier window must be gone first, or the check for no window below would find that
        // one.
        QTRY_VERIFY(MainForm->findChildren<TPropertiesFrm *>().isEmpty());
        m_app->dialogs.shown.clear();
        Find<QAction>("N20")->trigger();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QVERIFY(MainForm->findChildren<TPropertiesFrm *>().isEmpty());
        QVERIFY(m_app->dialogs.shown.isEmpty());
    }

    void rarOnAShareSaysItWorksOnLocalFoldersOnly()
    {
        QString url;
        const QString shareDir = Fresh(url);
        MakeFile(shareDir + "r.txt", "r");
        QVERIFY(ShowAndSelect(PaneList(0), url, {"r.txt"}));
        Find<QAction>("ZIP1")->trigger();
        // A single message and no shell call below: the command stops before any archiver is
        // started.
        QCOMPARE(m_app->dialogs.shown.size(), 1);
        QCOMPARE(m_app->dialogs.shown[0].kind, TShownDialog::Message);
        QCOMPARE(m_app->dialogs.shown[0].text,
                 QStringLiteral("«В архив RAR» работает только с локальными папками."));
        QVERIFY(m_app->shell.calls.isEmpty());
    }

    // Answers the delete question with No and then with Yes, and checks the share, the pane and
    // the trash folder after that.
    void deleteOnAShareIsPermanent()
    {
        QString url;
        const QString shareDir = Fresh(url);
        MakeFile(shareDir + "a.txt", "a");
        MakeFile(shareDir + "Папка с файлами/верх.txt", "t");
        MakeFile(shareDir + "Папка с файлами/в глубине/низ.bin", Noise(70001, 9));
        MakeFile(shareDir + "Папка с файлами/только чтение.txt", "r");
        OpenUp(shareDir + "Папка с файлами");
        OpenUp(shareDir + "Папка с файлами/в глубине");
        MakeFile(shareDir + "keep.txt", "k");
        {
            // A read-only file inside goes too, as it does with the local delete.
            TSmbClient smb(5000, false);
            smb.SetAttributes(url + "Папка с файлами/только чтение.txt", faReadOnly);
        }
        QVERIFY(ShowAndSelect(PaneList(0), url, {"a.txt", "Папка с файлами"}));
        // The desktop's trash lies under XDG_DATA_HOME, so pointing that at an empty test folder
        // makes any use of it visible. The guard restores the old value even when a failed check
        // returns early.
        TTestDir data;
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.Path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });

        // "No" keeps everything.
        m_app->dialogs.messageAnswers = {Mb::IdNo};
        Find<QToolButton>("DelBtn")->click();
        QCOMPARE(m_app->dialogs.shown.size(), 1);
        QCOMPARE(m_app->dialogs.shown[0].caption, QStringLiteral("Подтверждаете удаление файлов?"));
        // Names follow the pane's order, folders first, not the order in which the test selected
        // them. A carriage return ends each name.
        QCOMPARE(m_app->dialogs.shown[0].text,
                 QStringLiteral("удаляемые файлы:\r\rПапка с файлами\ra.txt\r"));
        QVERIFY(QFileInfo::exists(shareDir + "a.txt"));
        QVERIFY(QFileInfo::exists(shareDir + "Папка с файлами/в глубине/низ.bin"));

        m_app->dialogs.shown.clear();
        m_app->dialogs.messageAnswers = {Mb::IdYes};
        // The second attempt uses the Delete key where the first used the button, so both ways in
        // are covered.
        QTest::keyClick(PaneList(0), Qt::Key_Delete);
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(m_app->dialogs.shown.size(), 1);
        QVERIFY2(m_app->dialogs.Errors().isEmpty(), qPrintable(m_app->dialogs.Errors().join('\n')));
        // The whole remaining tree is compared: the nested folder, its files and the read-only one
        // must be gone, and the unselected file must stay.
        QCOMPARE(Tree(shareDir), (QMap<QString, QByteArray>{{"keep.txt", "k"}}));
        QVERIFY(ListingDone(PaneList(0)));
        QCOMPARE(Captions(PaneList(0)), (QStringList{"[..]", "keep.txt"}));
        // Nothing went to the trash: a share has none.
        QVERIFY(!QFileInfo::exists(data.Path() + "Trash"));
    }

    // Three refusals in a row: a whole share, a file on a read-only share, and a file that cannot
    // be removed inside a folder that otherwise can. Shown boxes are cleared between them so each
    // count stands alone.
    void deleteOnAShareShowsTheServersReason()
    {
        // A host's shares are not deleted: a message, no question, the share untouched.
        MakeFile(m_share + "whole.txt", "w");
        QVERIFY(ShowAndSelect(PaneList(0), "smb://alpha/", {"guest"}));
        // With Yes queued, a delete that did ask would go ahead, and the missing files would show
        // it.
        m_app->dialogs.messageAnswers = {Mb::IdYes, Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QCOMPARE(m_app->dialogs.Messages(),
                 QStringList{QStringLiteral("Общие папки компьютера не удаляются.")});
        QVERIFY(QFileInfo::exists(m_ro + "fixed.txt"));
        QVERIFY(QFileInfo::exists(m_share + "whole.txt"));
        // The marker lies in the root of the guest share, outside any test's own folder, so it is
        // taken away here.
        QFile::remove(m_share + "whole.txt");
        m_app->dialogs.shown.clear();

        // A read-only share refuses; its entry stays, shown and not selected.
        QVERIFY(ShowAndSelect(PaneList(0), "smb://alpha/ro/", {"fixed.txt"}));
        m_app->dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        const QString refused = m_app->dialogs.Errors().first();
        QVERIFY2(refused.contains("smb://alpha/ro/fixed.txt") &&
                     refused.contains(SystemErrorText(EACCES)),
                 qPrintable(refused));
        QVERIFY(QFileInfo::exists(m_ro + "fixed.txt"));
        const int row = Row(PaneList(0), "fixed.txt");
        QVERIFY(row >= 0);
        // Once the delete has ended, the entry that stayed must not be left selected.
        QVERIFY(!PaneList(0)->IsSelected(row));

        // An immutable file inside a folder: the rest of the selection goes, the folder with
        // the file stays, and the box names the file.
        QString url;
        const QString shareDir = Fresh(url);
        OpenUp(shareDir + "tree");
        MakeFile(shareDir + "tree/loose.txt", "l");
        MakeFile(shareDir + "other.txt", "o");
        MakeFile(shareDir + "vanishing.txt", "v");
        // Made before the pane lists the folder. Where the system does not allow such a file, the
        // rest of the test is skipped, not failed.
        TUndeletable stuck(shareDir + "tree/", "stuck");
        if (!stuck.IsValid())
            QSKIP("the share's folder cannot hold an immutable file here");
        QVERIFY(ShowAndSelect(PaneList(0), url, {"other.txt", "tree", "vanishing.txt"}));
        // One is gone before the delete reaches it: that is no failure.
        QFile::remove(shareDir + "vanishing.txt");
        m_app->dialogs.shown.clear();
        m_app->dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        const QString error = m_app->dialogs.Errors().first();
        QVERIFY2(error.contains(url + "tree/stuck") && error.contains(": "), qPrintable(error));
        QVERIFY(!QFileInfo::exists(shareDir + "other.txt"));
        // The delete goes on past the stuck file: its neighbour in the same folder must be gone.
        QVERIFY(!QFileInfo::exists(shareDir + "tree/loose.txt"));
        QVERIFY(QFileInfo::exists(stuck.Path()));
        QVERIFY(ListingDone(PaneList(0)));
        QCOMPARE(Captions(PaneList(0)), (QStringList{"[..]", "tree"}));
        // Row 0 is "[..]", so row 1 is "tree".
        QVERIFY(!PaneList(0)->IsSelected(1));
    }

    void aLongDeleteOnAShareShowsItsProgressAndStopsOnCancel()
    {
        QString url;
        const QString shareDir = Fresh(url);
        OpenUp(shareDir + "many");
        // Enough that the delete outlasts the moment before its window shows.
        constexpr int kFiles = 10000;
        for (int i = 0; i < kFiles; ++i)
            MakeFile(shareDir + QStringLiteral("many/f%1.txt").arg(i), "x");
        MakeFile(shareDir + "after.txt", "a");
        QVERIFY(ShowAndSelect(PaneList(0), url, {"many", "after.txt"}));
        m_app->dialogs.messageAnswers = {Mb::IdYes};
        bool seen = false;
        QTimer poll;
        // Runs from the event loop while the test waits for the job below. It looks for the
        // progress window by object name and presses its button once, after at least one object
        // has gone.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *progress = MainForm->findChild<QProgressDialog *>("ShareDeleteProgress");
            if (!progress || !progress->isVisible() || seen)
                return;
            // Wait until some are gone, so the count shows.
            if (!progress->labelText().startsWith(QStringLiteral("Удалено объектов: ")) ||
                progress->labelText() == QStringLiteral("Удалено объектов: 0"))
                return;
            // Set before the click, so a later tick cannot cancel a second time and the test can
            // tell that the window was really seen.
            seen = true;
            QPushButton *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
            cancel->click();
        });
        poll.start(10);
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        poll.stop();
        QVERIFY(seen);
        const int left = QDir(shareDir + "many").entryList(QDir::Files).size();
        // Both bounds matter: fewer than 10000 shows the delete had begun, more than 0 shows that
        // Cancel stopped it before the end.
        QVERIFY2(left > 0 && left < kFiles, qPrintable(QString::number(left)));
        // Cancel is no failure; what was not reached stays, shown and not selected.
        QVERIFY(m_app->dialogs.Errors().isEmpty());
        // The folder comes before this file in the pane, so a delete stopped inside the folder
        // never gets here.
        QVERIFY(QFileInfo::exists(shareDir + "after.txt"));
        QVERIFY(ListingDone(PaneList(0)));
        QCOMPARE(Captions(PaneList(0)), (QStringList{"[..]", "many", "after.txt"}));
        QCOMPARE(PaneList(0)->SelCount(), 0);
        QVERIFY(!MainForm->findChild<QProgressDialog *>("ShareDeleteProgress"));
    }

    // Searches the network by name mask and content, then renames and deletes the found file from
    // the result list.
    void theNetworkSearchFindsAFileByContentOnTheShare()
    {
        QString url;
        const QString shareDir = Fresh(url);
        OpenUp(shareDir + "Глубже/ещё");
        // The phrase starts at offset 300000, so the search has to read nearly the whole file to
        // meet it. With its 12 characters and the "!" the size is 300013, the number used for the
        // size text below.
        MakeFile(shareDir + "Глубже/ещё/записка.txt", Noise(300000, 11) + "Find Me 7731" + "!");
        // This file fits the mask but lacks the phrase; the next one has the phrase but not the
        // extension. Neither may be found.
        MakeFile(shareDir + "Глубже/другая.txt", Noise(1000, 12));
        MakeFile(shareDir + "записка.bin", "Find Me 7731");
        // What a scan of the namespace left in the tree: a host with a share and a hidden one.
        Halves().Page(TLeftPage::Scan); // built when first reached
        // The tree is filled by hand in place of a scan; the network search takes its hosts and
        // shares from it.
        QTreeWidget *tree = Find<TNetPage>()->tvResult;
        tree->clear();
        auto *host = new QTreeWidgetItem(tree, QStringList{"alpha"});
        // The server offers no share of this name, and the search must get past it without showing
        // a box.
        new QTreeWidgetItem(host, QStringList{"adm$"});
        new QTreeWidgetItem(host, QStringList{"guest"});

        Find<QToolButton>("SFbtn")->click();
        TSearchPage &page = *Find<TSearchPage>();
        page.NetRB->click();
        page.ComboBox2->setEditText("*.txt");
        // Lower case on purpose: the file has "Find Me 7731", so the match must ignore case.
        page.Edit3->setText("find me 7731");
        page.StartSFBtn->click();
        QVERIFY(!page.StartSFBtn->isEnabled());
        // The start button is disabled while the search runs, so its return marks the end.
        QTRY_VERIFY_WITH_TIMEOUT(page.StartSFBtn->isEnabled(), 30000);
        TSearchModel *model = page.SearchLV->Model();
        QCOMPARE(model->Count(), 1);
        QCOMPARE(model->Result(0).Path(), url + "Глубже/ещё/записка.txt");
        QCOMPARE(model->Result(0).sizeText, QStringLiteral("%1 KB").arg(SizeInKb(300013)));
        QCOMPARE(page.StatusText(), QStringLiteral("Найдено файлов 1"));
        QVERIFY(m_app->dialogs.shown.isEmpty());

        // The result's commands work on the share: rename, and a delete with no trash.
        page.SearchLV->setCurrentIndex(page.SearchLV->model()->index(0, 0));
        // This rename asks twice: a message that needs OK, then a box for the new name.
        m_app->dialogs.messageAnswers = {Mb::IdOk};
        m_app->dialogs.inputs = {QStringLiteral("другое имя.txt")};
        page.N23->trigger();
        QTRY_VERIFY(!page.IsWorking());
        QVERIFY2(m_app->dialogs.Errors().isEmpty(), qPrintable(m_app->dialogs.Errors().join('\n')));
        QVERIFY(QFileInfo::exists(shareDir + "Глубже/ещё/другое имя.txt"));
        QVERIFY(!QFileInfo::exists(shareDir + "Глубже/ещё/записка.txt"));
        // The result row must follow the rename, because the next commands take their path from
        // it.
        QCOMPARE(model->Result(0).Path(), url + "Глубже/ещё/другое имя.txt");

        // A taken name: the server's reason, nothing changes.
        MakeFile(shareDir + "Глубже/ещё/занято.txt", "z");
        m_app->dialogs.messageAnswers = {Mb::IdOk};
        m_app->dialogs.inputs = {QStringLiteral("занято.txt")};
        page.N23->trigger();
        QTRY_VERIFY(!page.IsWorking());
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        QVERIFY2(m_app->dialogs.Errors().first().contains(SystemErrorText(EEXIST)),
                 qPrintable(m_app->dialogs.Errors().first()));
        QCOMPARE(ReadOrMissing(shareDir + "Глубже/ещё/занято.txt"), QByteArray("z"));
        QCOMPARE(model->Result(0).caption, QStringLiteral("другое имя.txt"));

        m_app->dialogs.shown.clear();
        // A widget gets the keyboard focus only in an active window, so the window is activated
        // before the list is focused and the key is sent.
        MainForm->activateWindow();
        page.SearchLV->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(page.SearchLV->hasFocus());
        m_app->dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(page.SearchLV, Qt::Key_Delete);
        QTRY_VERIFY(!page.IsWorking());
        QCOMPARE(m_app->dialogs.shown.size(), 1);
        // For a single file the question uses the singular wording and has no line break after the
        // name, unlike the list form in the panes.
        QCOMPARE(m_app->dialogs.shown[0].text, QStringLiteral("удаляемый файл:\r\rдругое имя.txt"));
        QVERIFY(!QFileInfo::exists(shareDir + "Глубже/ещё/другое имя.txt"));
        QCOMPARE(model->Count(), 0);
        tree->clear();
    }

    void attributesOnAReadOnlyShareShowTheReason()
    {
        QVERIFY(ShowAndSelect(PaneList(0), "smb://alpha/ro/", {"fixed.txt"}));
        const int row = Row(PaneList(0), "fixed.txt");
        // Kept to show afterwards that a refused change leaves the pane's letters alone.
        const QString before = PaneList(0)->Model()->Entry(row).SubText(3);
        TModalScript script;
        script.Then<TAttribFrm>([&](TAttribFrm *w) {
            // A changed tick gives the window something to send; the server then refuses it.
            w->CheckBox3->setChecked(true);
            w->SpeedButton1->click();
        });
        Find<QToolButton>("AttrBtn")->click();
        QCOMPARE(script.Ran(), 1);
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        QVERIFY2(m_app->dialogs.Errors().first().contains("smb://alpha/ro/fixed.txt"),
                 qPrintable(m_app->dialogs.Errors().first()));
        QCOMPARE(PaneList(0)->Model()->Entry(row).SubText(3), before);
    }
};

// The shared helper takes the place of QTEST_MAIN, since the real server needs the network
// namespace to be set up around the tests.
int main(int argc, char **argv)
{
    return NetnsTestMain<QApplication, TestGuiSmb>(argc, argv, "guismb");
}

#include "tst_gui_smb.moc"
