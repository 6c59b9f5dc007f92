// Copying through the windows: both paths of CopyFileDir, the own copy window and its overwrite
// prompt, the copy command between the panes, dropped files, and the options read at start-up.
#include "CoreSupport.h"
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "fileops/CopySources.h"
#include "fileops/TAskCopyFrm.h"
#include "fileops/TCopier.h"
#include "fileops/TCopyForm.h"
#include "fileops/TCopyJob.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Errors.h"
#include "platform/Signals.h"
#include "settings/TSetUpForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <memory>
#include <optional>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using CoreSupport::Noise;
using CoreSupport::ReadOrMissing;
using CoreSupport::TreeNames;

// The same box is filled from the ini key CopywithOS at start-up, so a test sets it only after its
// TAppFixture exists; set earlier, the choice would not be the one in force.
void UseOsCopy(bool on)
{
    SetUpForm->CheckBox1->setChecked(on);
}

/// The copy's success at its end: the system's copy goes on after CopyFileDir returns.
bool CopyToEnd(const QString &source, const QString &dest)
{
    // Held by shared_ptr because the callback may still fire after this function has given up
    // waiting and returned. The optional tells "not ended yet" (empty) from "ended without
    // success" (false).
    auto outcome = std::make_shared<std::optional<bool>>();
    // A false return is final only when the callback has not reported. The && is evaluated left to
    // right, so a report made inside CopyFileDir is already visible in the second operand and its
    // value is then used below.
    if (!Find<TCopier>()->CopyFileDir(source, dest, [outcome](bool ok) { *outcome = ok; }) && !*outcome)
        return false;
    // qWaitFor runs the event loop, which timers and queued results need in order to be delivered.
    // It returns at once if the outcome is already there, and gives up after 60 seconds.
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, 60000))
        return false; // never ended
    return outcome->value_or(false);
}

TCopyForm *EnsureCopyForm()
{
    return Find<TCopier>()->Form();
}

TAskCopyFrm *Prompt()
{
    return EnsureCopyForm()->Prompt();
}

// A point of the main window over an entry of a pane, or over its empty space (row -1).
QPoint PointOver(TPaneView *list, int row)
{
    // A real row gives the centre of its first cell. Row -1 gives a spot 20 pixels in and 4 pixels
    // above the lower edge, which is empty only while the entries do not fill the viewport.
    const QPoint inViewport = row >= 0 ? list->visualRect(list->Model()->index(row, 0)).center()
                                       : QPoint(20, list->viewport()->height() - 4);
    // Drops are sent to the main window, so the point has to be in its coordinates, not in those
    // of the scrolling viewport.
    return list->viewport()->mapTo(MainForm, inViewport);
}

// Answers the overwrite prompt when it shows: "1".."4" press Btn1..Btn4, "esc" presses Escape,
// "close" uses the close box. Records the question and where the focus started.
class TPromptAnswerer : public QObject
{
public:
    // Polling starts with construction, so the object has to be made before the call that opens
    // the prompt. That call does not return until the prompt is answered, and the timer ticks
    // inside the prompt's own event loop.
    explicit TPromptAnswerer(QStringList actions)
        : m_actions(std::move(actions))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
        m_poll.start(5);
    }
    QStringList questions;
    // Stays false once a single prompt has opened with the focus elsewhere, so one check at the
    // end covers each prompt answered.
    bool focusOnCancel = true;

private:
    // Runs on each tick and does nothing until the prompt is visible. It then notes the question
    // and the focus before answering, since the answer takes the prompt away.
    void Poll()
    {
        TAskCopyFrm *prompt = Prompt();
        if (!prompt->isVisible() || m_busy)
            return;
        // Should a tick arrive while an answer is still being delivered, this flag keeps it from
        // using up a second action on the same prompt.
        m_busy = true;
        questions.append(prompt->Label1->text());
        focusOnCancel = focusOnCancel && prompt->focusWidget() == prompt->Btn4;
        // When the scripted actions run out, Btn4 cancels. A question too many thus ends the copy
        // instead of leaving the test hanging, and the count in questions shows it.
        const QString action = m_actions.isEmpty() ? QStringLiteral("4") : m_actions.takeFirst();
        if (action == QLatin1String("esc"))
            QTest::keyClick(prompt, Qt::Key_Escape);
        else if (action == QLatin1String("close"))
            prompt->close();
        else
            (action == QLatin1String("1")   ? prompt->Btn1
             : action == QLatin1String("2") ? prompt->Btn2
             : action == QLatin1String("3") ? prompt->Btn3
             : action == QLatin1String("5") ? prompt->Btn5
                                            : prompt->Btn4)
                ->click();
        m_busy = false;
    }
    QStringList m_actions;
    QTimer m_poll;
    bool m_busy = false;
};

} // namespace

// Qt Test runs each private slot as a test, and one with a "_data" partner once per row of its
// table. Tests that copy build a fresh TAppFixture first, then choose the path with UseOsCopy,
// then fill temporary folders, so no row depends on what an earlier one left behind.
class TestGuiCopy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitTestApplication(); }

    void bothPathsCopyListOfFilesAndTree_data()
    {
        QTest::addColumn<bool>("os");
        QTest::newRow("operating system's copy") << true;
        QTest::newRow("own copy window") << false;
    }
    void bothPathsCopyListOfFilesAndTree()
    {
        QFETCH(bool, os);
        TAppFixture app;
        UseOsCopy(os);
        TTestDir src, dst;
        // 5 << 20 is 5,242,880 bytes, far more than the few letters in the other files, so a copy
        // that stops short would show in the comparison of the content.
        const QByteArray big = Noise(5 << 20, 1);
        src.MakeFile(QStringLiteral("one.txt"), "one");
        src.MakeFile(QStringLiteral("two.bin"), big);
        src.MakeFile(QStringLiteral("tree/missing/deeper/leaf.txt"), "leaf");
        src.MakeFile(QStringLiteral("tree/top.txt"), "top");
        QStringList showings;
        // Only the own window has showings to record. A QVERIFY that fails inside the lambda
        // leaves just the lambda: the test is marked as failed, but the copy goes on.
        if (!os)
            connect(EnsureCopyForm(), &TCopyForm::Showing, this, [&] {
                // At the moment of the signal the start timer is still running, so what a handler
                // does here, such as pressing pause or cancel, comes before the copying itself.
                QVERIFY(EnsureCopyForm()->StartTimer->isActive());
                QCOMPARE(EnsureCopyForm()->SLab->text(), EnsureCopyForm()->Source);
                showings.append(EnsureCopyForm()->Source + QStringLiteral(" -> ") +
                                EnsureCopyForm()->Dest);
            });
        const QString list =
            MakeSourceList({src.File(QStringLiteral("one.txt")),
                            src.File(QStringLiteral("two.bin")), src.File(QStringLiteral("tree"))});
        QVERIFY(CopyToEnd(list, dst.Path()));
        // This compares names only, with the folders in between. The content of the nested file
        // and of the large one is checked separately below.
        QCOMPARE(TreeNames(dst.Path()), TreeNames(src.Path()));
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("tree/missing/deeper/leaf.txt"))),
                 QByteArray("leaf"));
        QVERIFY(ReadOrMissing(dst.File(QStringLiteral("two.bin"))) == big);
        QVERIFY(app.dialogs.shown.isEmpty()); // missing folders are made without a question
        if (!os) {
            // The window shows once per source of the list, not once per file: the whole folder
            // "tree" is one showing, and its destination is the receiving folder itself, not
            // "tree" inside it.
            QCOMPARE(showings, QStringList({src.File("one.txt") + " -> " + dst.Path(),
                                            src.File("two.bin") + " -> " + dst.Path(),
                                            src.File("tree") + " -> " + dst.Path()}));
            QCOMPARE(EnsureCopyForm()->AllPB->value(), EnsureCopyForm()->AllPB->maximum());
            // The label keeps the last file copied. Since that is "top.txt", the sub-folder
            // "missing" was copied before the files lying directly in "tree".
            QCOMPARE(EnsureCopyForm()->FCNameLab->text(), QStringLiteral("top.txt"));
            QVERIFY(!EnsureCopyForm()->isVisible());
        }
    }

    void copyWindowLayout()
    {
        TAppFixture app(nullptr, false);
        TCopyForm *f = EnsureCopyForm();
        QCOMPARE(f->windowTitle(), QStringLiteral("Копирование файлов"));
        QCOMPARE(f->size(), QSize(457, 227));
        QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f->PauseBtn->geometry(), QRect(365, 2, 24, 24));
        QCOMPARE(f->PauseBtn->toolTip(), QStringLiteral("Пауза"));
        QVERIFY(f->PauseBtn->isCheckable());
        QCOMPARE(f->CloseBtn->geometry(), QRect(392, 2, 24, 24));
        QCOMPARE(f->CloseBtn->toolTip(), QStringLiteral("Отмена"));
        QCOMPARE(f->MyCheckBox1->text(), QStringLiteral("Автодокачка"));
        // Resuming is off in a new window, so a test that wants it has to tick this box itself.
        QVERIFY(!f->MyCheckBox1->isChecked());
        QCOMPARE(f->Label3DF1->text(), QStringLiteral("Откуда:"));
        QCOMPARE(f->Label3DF3->text(), QStringLiteral("Куда:"));
        QCOMPARE(f->Label3DF2->text(), QStringLiteral("Общий ход:"));
        QCOMPARE(f->Label3DF4->text(), QStringLiteral("Текущее копирование:"));
        QCOMPARE(f->SLab->geometry(), QRect(48, 31, 366, 36));
        QCOMPARE(f->Dlab->geometry(), QRect(48, 70, 366, 36));
        QCOMPARE(f->AllPB->geometry(), QRect(9, 131, 399, 20));
        QCOMPARE(f->PB->geometry(), QRect(9, 168, 399, 20));
        QCOMPARE(f->FCNameLab->geometry(), QRect(5, 198, 408, 14));
        QVERIFY(f->FCNameLab->text().isEmpty());
        // The intervals are in milliseconds: 200 for the start, 8000 for Timer and 100 for
        // CloseTimer.
        QCOMPARE(f->StartTimer->interval(), 200);
        QCOMPARE(f->Timer->interval(), 8000);
        QCOMPARE(f->CloseTimer->interval(), 100);
        // All three timers rest until there is something to copy. Other tests here rely on that:
        // they take a running CloseTimer as the sign that the copy is under way.
        QVERIFY(!f->StartTimer->isActive() && !f->Timer->isActive() && !f->CloseTimer->isActive());
    }

    // With a list of sources the return value does not tell whether the user stopped: MyCopy gives
    // true even though the second of three sources was cancelled. A single source behaves
    // differently, as the next test shows.
    void listFormStaysTrueWhenOneIsStopped()
    {
        TAppFixture app;
        UseOsCopy(false);
        TTestDir src, dst;
        src.MakeFile(QStringLiteral("d/inner.txt"), "d");
        const QStringList names = {src.MakeFile(QStringLiteral("a.txt"), "a"),
                                   src.File(QStringLiteral("d")),
                                   src.MakeFile(QStringLiteral("c.txt"), "c")};
        QStringList shown;
        // The handler counts showings: the first, for a.txt, passes untouched, and at the second,
        // for the folder "d", it presses the close button.
        connect(EnsureCopyForm(), &TCopyForm::Showing, this, [&] {
            shown.append(EnsureCopyForm()->Source);
            if (shown.size() == 2)
                EnsureCopyForm()->CloseBtn->click();
        });
        // MyCopy is called directly rather than through CopyToEnd because its own return value is
        // the thing under test.
        QVERIFY(Find<TCopier>()->MyCopy(MakeSourceList(names), dst.Path()));
        // The stop ends the whole command; the stopped folder is not left behind empty.
        QCOMPARE(shown, names.mid(0, 2));
        // The file finished before the stop stays. "c.txt" is missing because its turn never came,
        // which the list of showings confirms.
        QCOMPARE(TreeNames(dst.Path()), QStringList({"a.txt"}));
    }

    // Here the source is a plain path, not a list, and the result follows what happened in the
    // window: true when the copy finished, false when it was stopped or the source could not be
    // found.
    void singleFormGivesTheWindowsVerdict_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::newRow("copied") << "copy" << true;
        QTest::newRow("stopped while paused") << "stop" << false;
        QTest::newRow("paused, then let go on") << "pause" << true;
        QTest::newRow("source missing") << "missing" << false;
    }
    void singleFormGivesTheWindowsVerdict()
    {
        QFETCH(QString, how);
        QFETCH(bool, result);
        TAppFixture app;
        UseOsCopy(false);
        TTestDir src, dst;
        const QByteArray content = Noise(3 << 20, 2);
        // For "missing" the path is only put together and no file is made, so the copy is given a
        // name that does not exist.
        const QString file = how == QLatin1String("missing")
                                 ? src.File(QStringLiteral("gone.bin"))
                                 : src.MakeFile(QStringLiteral("s.bin"), content);
        bool sawPaused = false;
        QTimer poll;
        connect(EnsureCopyForm(), &TCopyForm::Showing, this, [&] {
            // Pausing at the showing, before the copying begins, makes the paused state certain.
            // Pausing later would race with a 3 MiB copy that may be over within a few ticks.
            if (how == QLatin1String("stop") || how == QLatin1String("pause"))
                EnsureCopyForm()->PauseBtn->click();
            poll.start(5);
        });
        // In the "copy" and "missing" rows the pause button is never pressed, so this handler
        // returns on each tick and changes nothing.
        connect(&poll, &QTimer::timeout, this, [&] {
            // Once the copy runs, paused: nothing written yet and the window still answers.
            if (!EnsureCopyForm()->CloseTimer->isActive() ||
                !EnsureCopyForm()->PauseBtn->isChecked())
                return;
            // The poll has to stop before a button is pressed. PauseBtn is a toggle, so a second
            // pass could set the pause again and the copy would never end.
            poll.stop();
            sawPaused = !QFileInfo::exists(dst.File(QStringLiteral("s.bin"))) &&
                        EnsureCopyForm()->AllPB->value() == 0;
            // "stop" cancels while the pause is still on, which shows that a paused copy can be
            // ended without first being resumed. "pause" presses the toggle a second time to let
            // it run.
            if (how == QLatin1String("stop"))
                EnsureCopyForm()->CloseBtn->click();
            else
                EnsureCopyForm()->PauseBtn->click();
        });
        QCOMPARE(CopyToEnd(file, dst.Path()), result);
        if (how == QLatin1String("stop") || how == QLatin1String("pause"))
            QVERIFY(sawPaused);
        if (result)
            QVERIFY(ReadOrMissing(dst.File(QStringLiteral("s.bin"))) == content);
        else
            QCOMPARE(TreeNames(dst.Path()), QStringList{}); // a stopped copy leaves no partial file
        // A missing source brings exactly one error box that names the file. A stop by the user is
        // no error and brings none, though both rows give false.
        if (how == QLatin1String("missing")) {
            QCOMPARE(app.dialogs.shown.size(), 1);
            QVERIFY(app.dialogs.shown.first().text.contains(file));
            QVERIFY(app.dialogs.shown.first().flags & Mb::IconError);
        } else {
            QVERIFY(app.dialogs.shown.isEmpty());
        }
    }

    // Beside "Общий ход:" the window shows the bytes done of all (then the speed and the time
    // left): while paused nothing is done yet, at the end everything.
    void copyWindowShowsTheBytes()
    {
        TAppFixture app;
        UseOsCopy(false);
        TTestDir src, dst;
        const qint64 size = 5 << 20;
        const QString file = src.MakeFile(QStringLiteral("s.bin"), Noise(size, 3));
        // The sizes are formatted with the Russian locale explicitly, so the expected text does
        // not depend on the locale of the machine running the test.
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        QString whilePaused;
        QTimer poll;
        connect(EnsureCopyForm(), &TCopyForm::Showing, this, [&] {
            EnsureCopyForm()->PauseBtn->click();
            poll.start(5);
        });
        connect(&poll, &QTimer::timeout, this, [&] {
            const QString text = EnsureCopyForm()->NumbersLab->text();
            // CloseTimer alone is not enough here: the label may still be empty when the copy
            // begins, so the poll waits until it has text as well.
            if (!EnsureCopyForm()->CloseTimer->isActive() || text.isEmpty())
                return;
            poll.stop();
            whilePaused = text;
            EnsureCopyForm()->PauseBtn->click();
        });
        QVERIFY(CopyToEnd(file, dst.Path()));
        // The exact comparison also proves that neither speed nor time left is shown while paused;
        // the text holds nothing but zero bytes and the full size.
        QCOMPARE(
            whilePaused,
            QStringLiteral("%1 из %2").arg(ru.formattedDataSize(0), ru.formattedDataSize(size)));
        // A single arg() replaces both %1 marks, so the done part and the total must read the
        // same. Nothing may follow them once the copy has ended.
        QCOMPARE(EnsureCopyForm()->NumbersLab->text(),
                 QStringLiteral("%1 из %1").arg(ru.formattedDataSize(size)));
        QVERIFY(EnsureCopyForm()->NumbersLab->geometry().top() ==
                EnsureCopyForm()->Label3DF2->geometry().top());
    }

    // Folders inside a source are made as needed, but the receiving folder itself must exist. A
    // plain file or a missing folder as the target gives false on both paths, without any message.
    void targetThatIsNoFolderCopiesNothing_data()
    {
        QTest::addColumn<bool>("os");
        QTest::addColumn<bool>("isFile");
        QTest::newRow("os, a file") << true << true;
        QTest::newRow("os, missing") << true << false;
        QTest::newRow("own, a file") << false << true;
        QTest::newRow("own, missing") << false << false;
    }
    void targetThatIsNoFolderCopiesNothing()
    {
        QFETCH(bool, os);
        QFETCH(bool, isFile);
        TAppFixture app;
        UseOsCopy(os);
        TTestDir src, dst;
        const QString file = src.MakeFile(QStringLiteral("x.txt"), "x");
        // The file "plain" has to survive as it was, and "nowhere/" must not be created by the
        // attempt. The listing of dst below checks both.
        const QString target = isFile ? dst.MakeFile(QStringLiteral("plain"), "p")
                                      : dst.File(QStringLiteral("nowhere/"));
        QVERIFY(!CopyToEnd(MakeSourceList({file}), target));
        QCOMPARE(TreeNames(dst.Path()), isFile ? QStringList{"plain"} : QStringList{});
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(!EnsureCopyForm()->isVisible());
    }

    void promptAnswers_data()
    {
        // The questions come in the order f/a, f/b, c. The folder "f" and the file "c" are two
        // sources of one list, which is what separates an answer "for all" from one for a single
        // file.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("expected"); // f/a, f/b, c: N new, O old
        QTest::addColumn<int>("questions");
        // Traced: "1" replaces f/a, "3" skips f/b and "3" skips c, so the letters are N, O, O
        // after three questions.
        QTest::newRow("Заменить") << QStringList{"1", "3", "3"} << "NOO" << 3;
        // "2" covers f/a and also f/b without asking. The source "c" asks afresh and "3" skips it:
        // N, N, O after two questions.
        QTest::newRow("Заменить все, for the rest of the source")
            << QStringList{"2", "3"} << "NNO" << 2;
        QTest::newRow("Пропустить") << QStringList{"3", "1", "1"} << "ONN" << 3;
        // The mirror case: "5" leaves f/a and f/b alone, then "1" replaces c, which gives O, O, N.
        QTest::newRow("Пропустить все, for the rest of the source")
            << QStringList{"5", "1"} << "OON" << 2;
        // A stop ends the whole command, the later sources too.
        QTest::newRow("Отменить копирование") << QStringList{"4", "1"} << "OOO" << 1;
        QTest::newRow("Escape") << QStringList{"esc", "3"} << "OOO" << 1;
        QTest::newRow("close box") << QStringList{"close", "1"} << "OOO" << 1;
    }
    void promptAnswers()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, expected);
        QFETCH(int, questions);
        TAppFixture app;
        UseOsCopy(false);
        TTestDir src, dst;
        // Each name exists on both sides with different content, so each copy meets an existing
        // target and has to ask unless an earlier answer covers it.
        for (const QString &n :
             {QStringLiteral("f/a"), QStringLiteral("f/b"), QStringLiteral("c")}) {
            src.MakeFile(n, "new " + n.toUtf8());
            dst.MakeFile(n, "old " + n.toUtf8());
        }
        TPromptAnswerer answerer(actions);
        // True is expected in each row, the cancelled ones included, because the source is a list.
        QVERIFY(Find<TCopier>()->MyCopy(
            MakeSourceList({src.File(QStringLiteral("f")), src.File(QStringLiteral("c"))}),
            dst.Path()));
        QCOMPARE(answerer.questions.size(), questions);
        QVERIFY(answerer.focusOnCancel);
        QVERIFY(answerer.questions.first().contains(dst.File(QStringLiteral("f/a"))));
        QVERIFY(answerer.questions.first().contains(src.File(QStringLiteral("f/a"))));
        QString got;
        // Whatever does not begin with "new" counts as O, even a file that is gone. The comparison
        // of names at the end is therefore needed to tell a kept file from a lost one.
        for (const QString &n : {QStringLiteral("f/a"), QStringLiteral("f/b"), QStringLiteral("c")})
            got += ReadOrMissing(dst.File(n)).startsWith("new") ? u'N' : u'O';
        QCOMPARE(got, expected);
        QCOMPARE(TreeNames(dst.Path()),
                 QStringList({"c", "f", "f/a", "f/b"})); // nothing half-written left
    }

    // Both windows are built directly, without a fixture, since only a fixed property of their
    // labels is read.
    void namesInTheCopyWindowsAreShownAsTheyAre()
    {
        // A file name that reads as markup must not change what the question and the copy
        // window say is copied where.
        TAskCopyFrm prompt;
        TCopyForm copy;
        // QLabel by default guesses the format from the text, so a file named "<b>x</b>" would
        // appear as a bold "x". Plain text shows the name letter for letter.
        for (const QLabel *label : {prompt.Label1, copy.SLab, copy.Dlab, copy.FCNameLab})
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void promptResults_data()
    {
        // The codes come from the prompt's exec(). Each "all" answer has its own code, 8 or 9,
        // apart from the single answers 1 and 7, while the cancel button, Escape and the close box
        // share the code 2.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("Заменить") << "1" << 1;
        QTest::newRow("Заменить все") << "2" << 8;
        QTest::newRow("Пропустить") << "3" << 7;
        QTest::newRow("Пропустить все") << "5" << 9;
        QTest::newRow("Отменить копирование") << "4" << 2;
        QTest::newRow("Escape") << "esc" << 2;
        QTest::newRow("close box") << "close" << 2;
    }
    void promptResults()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        TAppFixture app;
        QCOMPARE(Prompt()->Btn1->text(), QStringLiteral("Заменить"));
        QCOMPARE(Prompt()->Btn2->text(), QStringLiteral("Заменить все"));
        QCOMPARE(Prompt()->Btn3->text(), QStringLiteral("Пропустить"));
        QCOMPARE(Prompt()->Btn5->text(), QStringLiteral("Пропустить все"));
        QCOMPARE(Prompt()->Btn4->text(), QStringLiteral("Отменить копирование"));
        // The Tab key starts at the cancel button and then goes through Btn5, Btn3, Btn2 and Btn1.
        // The numbers follow neither this order nor the wording: Btn5 is "skip all" and Btn4 is
        // "cancel".
        QCOMPARE(Prompt()->Btn4->nextInFocusChain(), Prompt()->Btn5);
        QCOMPARE(Prompt()->Btn5->nextInFocusChain(), Prompt()->Btn3);
        QCOMPARE(Prompt()->Btn3->nextInFocusChain(), Prompt()->Btn2);
        QCOMPARE(Prompt()->Btn2->nextInFocusChain(), Prompt()->Btn1);
        TPromptAnswerer answerer({action});
        // The answerer already polls at this point, and exec() runs the loop in which its timer
        // ticks. In the other order exec() would wait for an answer that never comes.
        QCOMPARE(Prompt()->exec(), result);
        QVERIFY(answerer.focusOnCancel);
    }

    // The paths in the question vary in length, so the prompt has to measure its text each time. A
    // fixed size would cut off long names.
    void promptIsSizedToItsQuestion_data()
    {
        QTest::addColumn<int>("nameLength");
        QTest::newRow("short names") << 8;
        QTest::newRow("long names") << 60;
    }
    void promptIsSizedToItsQuestion()
    {
        QFETCH(int, nameLength);
        TAppFixture app;
        UseOsCopy(false);
        TTestDir src, dst;
        // Sixty letters and ".txt" make one word of 64 characters without a blank, which a label
        // cannot wrap, so the label has to be wide enough for it.
        const QString name = QString(nameLength, QLatin1Char('n')) + QStringLiteral(".txt");
        src.MakeFile(name, "new");
        dst.MakeFile(name, "old");
        QString question;
        // Starts as false, so the test also fails if the prompt never shows and nothing was
        // measured.
        bool whole = false;
        QTimer poll;
        // TPromptAnswerer is not used here because the geometry has to be read while the prompt is
        // visible, before the answer closes it.
        connect(&poll, &QTimer::timeout, this, [&] {
            TAskCopyFrm *prompt = Prompt();
            if (!prompt->isVisible())
                return;
            poll.stop();
            question = prompt->Label1->text();
            // The question fits its label (no word wider than it), the label and buttons the box.
            const QFontMetrics metrics(prompt->Label1->font());
            // heightForWidth gives the height the wrapped text needs at the label's present width.
            // The label must offer at least that much, and the label and the cancel button must
            // both lie within the window.
            whole = prompt->Label1->height() >=
                        prompt->Label1->heightForWidth(prompt->Label1->width()) &&
                    prompt->rect().contains(prompt->Label1->geometry()) &&
                    prompt->rect().contains(prompt->Btn4->geometry());
            // Enough height does not prove enough width: a word wider than the label would be
            // clipped at the side. Each piece between blanks is therefore measured on its own.
            for (const QString &word : question.split(QRegularExpression(QStringLiteral("\\s"))))
                whole = whole && metrics.horizontalAdvance(word) <= prompt->Label1->width();
            // The answer is "skip", so the old content is still expected in the target at the end.
            prompt->Btn3->click();
        });
        poll.start(5);
        QVERIFY(Find<TCopier>()->MyCopy(src.File(name), dst.Path()));
        QVERIFY(question.contains(dst.File(name)));
        QVERIFY(whole);
        QCOMPARE(ReadOrMissing(dst.File(name)), QByteArray("old"));
    }

    void osPathReplaceAnswers_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("expected"); // f/a, f/b, c
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("result");
        QTest::newRow("replace") << QList<int>{Mb::IdReplace, Mb::IdSkip, Mb::IdSkip} << "NOO" << 3
                                 << true;
        // On this path "replace all" holds for the whole list: one answer covers f/a, f/b and also
        // c. The own window asks again at the next source.
        QTest::newRow("replace all, whole list")
            << QList<int>{Mb::IdReplaceAll} << "NNN" << 1 << true;
        QTest::newRow("skip") << QList<int>{Mb::IdSkip, Mb::IdReplace, Mb::IdSkip} << "ONO" << 3
                              << true;
        // The first answer replaces f/a; the second, given at f/b, also covers c. That makes two
        // questions and N, O, O.
        QTest::newRow("skip all") << QList<int>{Mb::IdReplace, Mb::IdSkipAll} << "NOO" << 2 << true;
        // Cancelling gives false here even for a list, unlike MyCopy, which returns true for a
        // list that was stopped.
        QTest::newRow("cancel") << QList<int>{Mb::IdCancel} << "OOO" << 1 << false;
    }
    void osPathReplaceAnswers()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QString, expected);
        QFETCH(int, questions);
        QFETCH(bool, result);
        TAppFixture app;
        UseOsCopy(true);
        TTestDir src, dst;
        for (const QString &n :
             {QStringLiteral("f/a"), QStringLiteral("f/b"), QStringLiteral("c")}) {
            src.MakeFile(n, "new " + n.toUtf8());
            dst.MakeFile(n, "old " + n.toUtf8());
        }
        // The answers are handed to the fixture's dialogs in advance and are used one per
        // question, so they have to be in place before the copy starts.
        app.dialogs.replaceAnswers.assign(answers.begin(), answers.end());
        QCOMPARE(CopyToEnd(
                     MakeSourceList({src.File(QStringLiteral("f")), src.File(QStringLiteral("c"))}),
                     dst.Path()),
                 result);
        QCOMPARE(app.dialogs.Replaces().size(), questions);
        QVERIFY(app.dialogs.Replaces().first().contains(dst.File(QStringLiteral("f/a"))));
        QString got;
        for (const QString &n : {QStringLiteral("f/a"), QStringLiteral("f/b"), QStringLiteral("c")})
            got += ReadOrMissing(dst.File(n)).startsWith("new") ? u'N' : u'O';
        QCOMPARE(got, expected);
        QCOMPARE(TreeNames(dst.Path()), QStringList({"c", "f", "f/a", "f/b"}));
    }

    // The target holds the first 1,000,000 of 2,097,929 bytes. With resuming on and a matching
    // mark, the copy has to complete it without asking whether to overwrite.
    void autoResumeFinishesTruncatedTarget()
    {
        TAppFixture app;
        UseOsCopy(false);
        TTestDir src, dst;
        const QByteArray content = Noise((2 << 20) + 777, 3);
        const QString file = src.MakeFile(QStringLiteral("r.bin"), content);
        dst.MakeFile(QStringLiteral("r.bin"), content.left(1'000'000));
        // Only a partial file that a copy of this source left is resumed: it carries the mark.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The mark is the source's size, a blank, then its modification time as seconds, a dot and
        // nanoseconds. The nanoseconds are not padded: 5 of them are written ".5", not
        // ".000000005". A mark in another form would not match this source.
        const QByteArray mark = QByteArray::number(qint64(st.st_size)) + ' ' +
                                QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                                QByteArray::number(qint64(st.st_mtim.tv_nsec));
        // Some file systems do not take user attributes. Without the mark the case cannot be set
        // up, so the test is skipped rather than failed.
        if (::setxattr(QFile::encodeName(dst.File(QStringLiteral("r.bin"))).constData(),
                       "user.tavrix.partial", mark.constData(), size_t(mark.size()), 0) != 0)
            QSKIP("no user extended attributes here");
        EnsureCopyForm()->MyCheckBox1->setChecked(true);
        // The answerer is a safeguard: should the prompt show after all, "3" skips the file, the
        // test does not hang, and the checks on the questions and on the content both fail.
        TPromptAnswerer answerer({QStringLiteral("3")});
        QVERIFY(CopyToEnd(file, dst.Path()));
        QVERIFY(answerer.questions.isEmpty());
        QVERIFY(ReadOrMissing(dst.File(QStringLiteral("r.bin"))) == content);
    }

    void copiesOntoThemselvesAreMended_data()
    {
        QTest::addColumn<bool>("os");
        QTest::addColumn<bool>("folder");
        QTest::newRow("os, file onto itself") << true << false;
        QTest::newRow("own, file onto itself") << false << false;
        QTest::newRow("os, folder into its sub-folder") << true << true;
        QTest::newRow("own, folder into its sub-folder") << false << true;
    }
    void copiesOntoThemselvesAreMended()
    {
        QFETCH(bool, os);
        QFETCH(bool, folder);
        TAppFixture app;
        UseOsCopy(os);
        // One folder serves as source and target alike. The list of names taken before the copy
        // must come out unchanged, so no "tree/sub/tree" may appear.
        TTestDir src;
        const QByteArray content = Noise(100'000, 4);
        const QString file = src.MakeFile(QStringLiteral("tree/sub/self.bin"), content);
        const QStringList before = TreeNames(src.Path());
        // The folder is sent into its own sub-folder, where a naive copy would keep finding its
        // own output. The file is sent to the folder it already lies in, where opening the target
        // for writing would empty the source.
        const bool ok = folder ? CopyToEnd(src.File(QStringLiteral("tree")),
                                           src.File(QStringLiteral("tree/sub")))
                               : CopyToEnd(file, src.File(QStringLiteral("tree/sub/")));
        QCOMPARE(ReadOrMissing(file), content);
        QCOMPARE(TreeNames(src.Path()), before);
        QCOMPARE(app.dialogs.shown.size(), 1);
        const TShownDialog &box = app.dialogs.shown.first();
        // The two messages differ by one letter, "сама" for a folder and "сам" for a file. Neither
        // phrase contains the other, so each row accepts only its own message.
        QVERIFY2(box.text.contains(folder ? QStringLiteral("сама в себя")
                                          : QStringLiteral("сам в себя")),
                 qPrintable(box.text));
        // A file copied onto itself brings a notice without the error icon; a folder copied into
        // itself brings an error.
        QCOMPARE(bool(box.flags & Mb::IconError), folder);
        QCOMPARE(ok, !folder); // a skipped file is no failure; a refused folder is
    }

    void failedWriteIsReportedAndNotSuccess_data()
    {
        QTest::addColumn<bool>("os");
        QTest::newRow("os") << true;
        QTest::newRow("own") << false;
    }
    void failedWriteIsReportedAndNotSuccess()
    {
        QFETCH(bool, os);
        TAppFixture app;
        UseOsCopy(os);
        TTestDir src, dst;
        const QString file = src.MakeFile(QStringLiteral("big.bin"), Noise(1 << 20, 5));
        // Writing past the file size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, write() fails with EFBIG instead, and that is the error the copy has
        // to report.
        IgnoreFileSizeSignal();
        struct rlimit saved = {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit small = saved;
        // The limit is 65,536 bytes and the source has 1,048,576, so the write fails part of the
        // way through. Only the soft limit is lowered, which a process may raise again without
        // special rights.
        small.rlim_cur = 64 << 10;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is stored and the limit put back before anything is checked. A failing check
        // leaves the function at once, and the low limit would then spoil the tests that follow.
        const bool ok = CopyToEnd(file, dst.Path());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!ok);
        QCOMPARE(app.dialogs.shown.size(), 1);
        const QString text = app.dialogs.shown.first().text;
        QVERIFY2(text.contains(file) && text.contains(SystemErrorText(EFBIG)), qPrintable(text));
        // The part written before the limit was reached has to be removed as well.
        QCOMPARE(TreeNames(dst.Path()), QStringList{});
    }

    void copyCommandBetweenPanes_data()
    {
        QTest::addColumn<bool>("os");
        QTest::addColumn<bool>("fromRight");
        QTest::newRow("os, left to right") << true << false;
        QTest::newRow("own, left to right") << false << false;
        QTest::newRow("os, right to left") << true << true;
    }
    void copyCommandBetweenPanes()
    {
        QFETCH(bool, os);
        QFETCH(bool, fromRight);
        TAppFixture app;
        UseOsCopy(os);
        TTestDir src, dst;
        src.MakeFile(QStringLiteral("a.txt"), "a");
        src.MakeFile(QStringLiteral("b.dat"), "b");
        src.MakeFile(QStringLiteral("sub/in.txt"), "in");
        // This file is listed but not selected, so it must appear neither in the question nor in
        // the target.
        src.MakeFile(QStringLiteral("left.txt"), "not selected");
        dst.MakeFile(QStringLiteral("old.txt"), "old");
        TPaneView *from = fromRight ? PaneList(1) : PaneList(0);
        TPaneView *to = fromRight ? PaneList(0) : PaneList(1);
        // The sending pane lists with "*.*" so that b.dat can be selected; the receiving pane gets
        // "*.txt" both in its mask box and in its listing.
        PaneOf(from).GetFileList(src.Path(), QStringLiteral("*.*"));
        PaneOf(to).MaskBox()->setText(QStringLiteral("*.txt"));
        PaneOf(to).GetFileList(dst.Path(), QStringLiteral("*.txt"));
        for (const QString &n :
             {QStringLiteral("a.txt"), QStringLiteral("b.dat"), QStringLiteral("sub")})
            from->SetSelected(Row(from, n), true);
        MainForm->activateWindow();
        from->setFocus();
        // F5 acts on the pane that has the focus, and focus arrives through the event loop, so the
        // test waits for it before pressing the key.
        QTRY_VERIFY(from->hasFocus());
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(from, Qt::Key_F5);
        // The copy may still be running when the key press returns. Waiting until no file job is
        // left keeps the checks below from looking at a half-filled folder.
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);

        QCOMPARE(app.dialogs.shown.size(), 1);
        const TShownDialog &box = app.dialogs.shown.first();
        QCOMPARE(box.caption, QStringLiteral("Подтверждаете копирование?"));
        QCOMPARE(box.flags, int(Mb::YesNo));
        // The folder "sub" comes first although it was selected last, so the question follows the
        // order of the pane. The names are separated by single "\r" characters.
        QCOMPARE(box.text,
                 QStringLiteral("копируемые файлы:\r\rsub\ra.txt\rb.dat\r\rкуда:\r") + dst.Path());
        // b.dat arrives although the mask of the receiving pane hides it: the mask decides what is
        // listed, not what is copied.
        QCOMPARE(TreeNames(dst.Path()), QStringList({"a.txt", "b.dat", "old.txt", "sub", "sub/in.txt"}));
        // The receiving pane is listed again with its own mask.
        QTRY_COMPARE(Captions(to), QStringList({"[..]", "sub", "a.txt", "old.txt"}));
    }

    void copyCommandThatGoesNowhere_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("answer No") << "no";
        QTest::newRow("other pane's folder missing") << "missing";
        QTest::newRow("FTP page on the right") << "ftp";
        QTest::newRow("nothing selected") << "none";
        QTest::newRow("only the parent entry") << "parent";
    }
    void copyCommandThatGoesNowhere()
    {
        QFETCH(QString, how);
        TAppFixture app;
        TTestDir src, dst;
        src.MakeFile(QStringLiteral("a.txt"), "a");
        Pane(0).GetFileList(src.Path(), QStringLiteral("*.*"));
        Pane(1).GetFileList(dst.Path(), QStringLiteral("*.*"));
        if (how != QLatin1String("none"))
            PaneList(0)->SetSelected(
                Row(PaneList(0), how == QLatin1String("parent") ? "[..]" : "a.txt"), true);
        // The folder is removed only after the pane has listed it, so the pane still points to a
        // place that no longer exists.
        if (how == QLatin1String("missing"))
            QVERIFY(QDir(dst.Path()).removeRecursively());
        if (how == QLatin1String("ftp"))
            Halves().Show(TRightPage::Ftp);
        // "No" is ready in each row, so even a question that should not have been asked would copy
        // nothing; the count of dialogs reveals it.
        app.dialogs.messageAnswers = {Mb::IdNo};
        MainForm->activateWindow();
        PaneList(0)->setFocus();
        QTRY_VERIFY(PaneList(0)->hasFocus());
        Find<QToolButton>("CopyBtn")->click();
        // Only the "no" row gets as far as the question. The other four end before it, without any
        // message.
        QCOMPARE(app.dialogs.shown.size(), how == QLatin1String("no") ? 1 : 0);
        QCOMPARE(TreeNames(dst.Path()), QStringList{});
        // The missing folder must not be made anew by the command.
        QCOMPARE(QFileInfo::exists(dst.Path()), how != QLatin1String("missing"));
    }

    void dropOnPane_data()
    {
        QTest::addColumn<QString>("where");       // "folder", "empty", "file", "parent"
        QTest::addColumn<QStringList>("present"); // already in the receiving folder
        QTest::addColumn<bool>("asked");
        QTest::newRow("onto a folder entry, one already there")
            << "folder" << QStringList{"one.txt"} << true;
        QTest::newRow("onto empty space") << "empty" << QStringList{} << true;
        QTest::newRow("onto a file entry") << "file" << QStringList{} << false;
        QTest::newRow("onto the parent entry") << "parent" << QStringList{} << false;
        QTest::newRow("all already there")
            << "folder" << QStringList{"one.txt", "two.dat", "dir"} << false;
    }
    void dropOnPane()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, present);
        QFETCH(bool, asked);
        TAppFixture app;
        UseOsCopy(true);
        TTestDir outside, pane;
        outside.MakeFile(QStringLiteral("dir/x"), "x");
        const QStringList names = {outside.MakeFile(QStringLiteral("one.txt"), "1"),
                                   outside.MakeFile(QStringLiteral("two.dat"), "2"),
                                   outside.File(QStringLiteral("dir/"))};
        pane.MakeFile(QStringLiteral("file.txt"), "f");
        pane.MakeDir(QStringLiteral("inbox"));
        const QString intoRel =
            where == QLatin1String("folder") ? QStringLiteral("inbox/") : QString();
        // Ends with "/" for the sub-folder and for the pane's own folder alike, so names can
        // simply be appended to it below.
        const QString into = pane.File(intoRel);
        // Both branches are cast to void so that the conditional operator has one common type,
        // whatever the two helpers return.
        for (const QString &p : present)
            p == QLatin1String("dir") ? (void)pane.MakeDir(intoRel + p)
                                      : (void)pane.MakeFile(intoRel + p, "there");
        // Taken after the files already present were made, so in the rows without a question it is
        // exactly the state that must remain.
        const QStringList before = TreeNames(pane.Path());
        PaneMaskBox(1)->setText(QStringLiteral("*.txt"));
        Pane(1).GetFileList(pane.Path(), QStringLiteral("*.txt"));
        const int row = where == QLatin1String("folder")   ? Row(PaneList(1), "inbox")
                        : where == QLatin1String("file")   ? Row(PaneList(1), "file.txt")
                        : where == QLatin1String("parent") ? Row(PaneList(1), "[..]")
                                                           : -1;
        // PointOver reads a negative row as empty space. Without this check an entry that was not
        // found would quietly turn the row into the "empty" case.
        QVERIFY(where == QLatin1String("empty") || row >= 0);
        app.dialogs.messageAnswers = {Mb::IdYes};
        DropFiles(names, PointOver(PaneList(1), row));
        QTRY_COMPARE_WITH_TIMEOUT(RunningFileJobs(), 0, 60000);

        QCOMPARE(app.dialogs.shown.size(), asked ? 1 : 0);
        if (!asked) {
            QCOMPARE(TreeNames(pane.Path()), before);
            return;
        }
        QString expected = QStringLiteral("Копировать файлы:\r");
        // Names already in the receiving folder are left out of the question. With one.txt there,
        // only two.dat and "dir/" are listed; LastFolderName reduces the latter to "dir" for the
        // comparison.
        for (const QString &n : names)
            if (!present.contains(LastFolderName(n)))
                expected += n + QStringLiteral("\r\n");
        // A folder entry is named without its final slash, while the pane's own folder keeps it.
        expected += QStringLiteral("\rв папку: ") +
                    (where == QLatin1String("folder") ? into.chopped(1) : into) +
                    QStringLiteral("?");
        QCOMPARE(app.dialogs.shown.first().caption, QStringLiteral("Внимание!!"));
        QCOMPARE(app.dialogs.shown.first().flags, int(Mb::YesNo));
        QCOMPARE(app.dialogs.shown.first().text, expected);
        QCOMPARE(ReadOrMissing(into + "two.dat"), QByteArray("2"));
        QCOMPARE(ReadOrMissing(into + "dir/x"), QByteArray("x"));
        // A file that was already there keeps its content: it is left out of the copy, not
        // replaced.
        QCOMPARE(ReadOrMissing(into + "one.txt"),
                 present.contains("one.txt") ? QByteArray("there") : QByteArray("1"));
        // The pane lists its own folder again with "*.*", not its mask.
        QCOMPARE(PanePathBox(1)->text(), pane.Path());
        // two.dat shows in the pane only when it was dropped into the pane's own folder; in the
        // other row that copies, it lies inside "inbox".
        QCOMPARE(Captions(PaneList(1)).contains("two.dat"), where == QLatin1String("empty"));
        QVERIFY(Captions(PaneList(1)).contains("inbox"));
    }

    void dropOutsideThePanesOrOnOtherPages()
    {
        TAppFixture app;
        TTestDir outside, pane;
        const QString file = outside.MakeFile(QStringLiteral("one.txt"), "1");
        Pane(0).GetFileList(pane.Path(), QStringLiteral("*.*"));
        Pane(1).GetFileList(pane.Path(), QStringLiteral("*.*"));
        DropFiles({file}, Find<QToolButton>("CopyBtn")->mapTo(MainForm, QPoint(2, 2)));
        // The point is worked out while the file list is still on view. After the switch the same
        // spot belongs to another page, and a drop there must not reach the hidden pane.
        const QPoint overLeft = PointOver(PaneList(0), -1);
        Halves().Show(TLeftPage::Search);
        DropFiles({file}, overLeft);
        // The left half goes back to its file page first, so the second drop tests the right half
        // alone.
        Halves().Show(TLeftPage::Files);
        const QPoint overRight = PointOver(PaneList(1), -1);
        Halves().Show(TRightPage::Ftp);
        DropFiles({file}, overRight);
        QVERIFY(app.dialogs.shown.isEmpty());
        QCOMPARE(TreeNames(pane.Path()), QStringList{});
    }

    void realDropTakesWholeLongNames()
    {
        TAppFixture app;
        UseOsCopy(false);
        TTestDir outside, pane;
        QString rel;
        // Ten folders of 120 letters plus a slash make 1210 characters. Each letter takes two
        // bytes in UTF-8, so a name is 240 bytes and stays under the usual limit of 255 per name.
        for (int i = 0; i < 10; ++i)
            rel += QString(120, QChar(u'д')) + QLatin1Char('/');
        const QString file = outside.MakeFile(rel + QStringLiteral("long.txt"), "long");
        // Guards the test's own premise: the path has to be longer than 1023 characters, or a
        // shortened name would go unnoticed.
        QVERIFY(file.size() > 1023);
        Pane(0).GetFileList(pane.Path(), QStringLiteral("*.*"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = PointOver(PaneList(0), -1);
        // The events are built by hand and sent to the main window, as the window system would do
        // it. The entering event has to be accepted, since without that a real drop would never be
        // delivered.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(MainForm, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        app.dialogs.messageAnswers = {Mb::IdYes};
        QApplication::sendEvent(MainForm, &drop);
        QVERIFY(drop.isAccepted());
        // Waits because the copy may end after the drop event has been handled.
        QTRY_COMPARE(ReadOrMissing(pane.File(QStringLiteral("long.txt"))), QByteArray("long"));
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(app.dialogs.shown.first().text.contains(file + QStringLiteral("\r\n")));
    }

    void optionsReadAtStartUp_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("os");
        QTest::addColumn<bool>("basket");
        QTest::addColumn<bool>("icons");
        // Without a file the first two options are on and the icons are off; the other rows change
        // one key at a time against that state.
        QTest::newRow("no file") << "" << true << true << false;
        // "0x0" switches the option off, so a hexadecimal zero is read as a number.
        QTest::newRow("CopywithOS 0x0") << "CopywithOS=0x0" << false << true << false;
        // Text that is no number leaves the option on, just as if the key were absent.
        QTest::newRow("CopywithOS yes") << "CopywithOS=yes" << true << true << false;
        // The value 2 counts as on, just as the default does; the next row shows that 0 switches
        // the option off.
        QTest::newRow("DeleteBasket 2") << "DeleteBasket=2" << true << true << false;
        QTest::newRow("DeleteBasket 0") << "DeleteBasket=0" << true << false << false;
        QTest::newRow("SystemIcons 1") << "SystemIcons = 1" << true << true << true;
    }
    void optionsReadAtStartUp()
    {
        QFETCH(QString, ini);
        QFETCH(bool, os);
        QFETCH(bool, basket);
        QFETCH(bool, icons);
        // The function passed in receives the settings folder and runs before the options are
        // read, so the ini file is in place in time. An empty row writes none, which is the "no
        // file" case.
        TAppFixture app(
            [&](const QString &dir) {
                if (ini.isEmpty())
                    return;
                QFile f(dir + QStringLiteral("Tavrix.ini"));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("[sets]\r\n" + ini.toUtf8() + "\r\n");
            },
            false);
        QCOMPARE(SetUpForm->CheckBox1->isChecked(), os);
        QCOMPARE(SetUpForm->CheckBox2->isChecked(), basket);
        QCOMPARE(SetUpForm->CheckBox3->isChecked(), icons);
        // Only switching on the icons brings a message, a warning that filling the list will take
        // longer. The count after it makes sure that no other dialog was shown either.
        QCOMPARE(app.dialogs.Messages(),
                 icons ? QStringList{QStringLiteral("Загрузка файлов в список будет дольше")}
                       : QStringList{});
        QCOMPARE(app.dialogs.shown.size(), icons ? 1 : 0);
        QVERIFY(!MainForm->isVisible()); // the message comes before the main window is shown
    }
};

// Provides main() with the application object and runs the slots. The .moc file is included below
// because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the
// same unit.
QTEST_MAIN(TestGuiCopy)
#include "tst_gui_copy.moc"
