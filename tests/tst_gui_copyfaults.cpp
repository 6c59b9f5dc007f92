// Copy faults seen through the windows: the replace question of the operating system's copy and
// the progress window around it, progress texts of odd names, the notices of one copy, boxes too
// long or too narrow for what they say, the auto-resume tick of a running copy and the program's
// file-size signal.
#include "CoreSupport.h"
#include "TestSupport.h"

#include "fileops/ShellFileOp.h"
#include "fileops/TAskCopyFrm.h"
#include "fileops/TCopyForm.h"
#include "fileops/TCopyJob.h"
#include "panes/TPaneView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

using CoreSupport::ReadOrMissing;

// Reaches the window through the list of pane 0, so it may be called only while that pane exists.
// The tests call it after building their TAppFixture.
QWidget *MainWindow()
{
    return PaneList(0)->window();
}

/// The system's copy's success at its end: it goes on after ShellFileOp returns.
bool ShellCopyToEnd(QWidget *owner, const QString &from, const QString &to)
{
    // Shared with the callback rather than held as a plain local, because the callback may still
    // come after the wait below has given up and this frame is gone. The optional tells "not ended
    // yet" apart from "ended without success".
    auto outcome = std::make_shared<std::optional<bool>>();
    // A false return is taken as a copy that did not start, so there is nothing to wait for.
    if (!ShellFileOp(owner, FO_COPY, from, to, false, [outcome](bool ok) { *outcome = ok; }))
        return false;
    // The wait keeps handling events, which lets the copy, its windows and the callback go on
    // while this function waits for up to a minute.
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, 60000))
        return false; // never ended
    return outcome->value_or(false);
}

// Finds the window by type and object name among the top-level widgets. A hidden one is found too,
// so the caller has to check visibility itself; with none the result is null.
QProgressDialog *ShellProgress()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<QProgressDialog *>(w);
            p && p->objectName() == QLatin1String("ShellCopyProgress"))
            return p;
    return nullptr;
}

// Puts the real Qt dialogs in place of the fixture's scripted ones for one test.
class TRealDialogs
{
public:
    // Declare it after the fixture. Locals are destroyed in reverse order, so the scripted dialogs
    // are put back while the fixture that owns them still exists.
    explicit TRealDialogs(TScriptedDialogs &scripted)
        : m_scripted(scripted)
    {
        SetDialogs(nullptr);
    }
    ~TRealDialogs() { SetDialogs(&m_scripted); }

private:
    TScriptedDialogs &m_scripted;
};

} // namespace

// A real modal dialog holds up the line that opens it. The tests that use one therefore set a
// timer first, look at the dialog and answer it from the timer's slot, keep what they saw in local
// flags and check the flags after the blocking call has returned.
class TestGuiCopyFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitTestApplication(); }

    void osCopyQuestionIsOnTopAndEnterReplaces()
    {
        TAppFixture app;
        TTestDir src, dst;
        const QString file = src.MakeFile(QStringLiteral("q.txt"), "the new one");
        // A file of the same name in the target is what brings up the replace question; its
        // different content shows later whether the replacement took place.
        dst.MakeFile(QStringLiteral("q.txt"), "old");
        TRealDialogs real(app.dialogs);

        QMessageBox *question = nullptr;
        // Filled in by the timer and checked at the end, since a failed QVERIFY inside the lambda
        // would leave only the lambda.
        bool parentVisible = false, progressAside = false, focused = false, answered = false;
        QElapsedTimer open;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // The cast gives null for any other modal window, such as a progress dialog, and the
            // poll then simply tries again.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || answered)
                return;
            // The clock starts when a box is first seen and starts again if another box takes its
            // place, so the 900 ms below belong to one and the same box.
            if (box != question) {
                question = box;
                open.start();
            }
            // Long enough for a progress window that shows itself after half a second.
            if (open.elapsed() < 900)
                return;
            parentVisible = box->parentWidget() && box->parentWidget()->window()->isVisible();
            const QProgressDialog *progress = ShellProgress();
            // The progress window may be missing, hidden or disabled; only one that is both
            // visible and enabled counts as standing in the question's way.
            progressAside = !progress || !progress->isVisible() || !progress->isEnabled();
            QWidget *focus = QApplication::focusWidget();
            // Both are needed for Enter to reach the question: the focus lies inside the box, and
            // the box is the active window.
            focused = focus && box->isAncestorOf(focus) && QApplication::activeWindow() == box;
            // Set before the key is sent, so that a further tick of the timer cannot answer a
            // second time.
            answered = true;
            // Return goes to the widget that has the focus, as a user's key would, so the button
            // that reacts is the one the box itself prepared. Without a focus widget the box gets
            // the key.
            QTest::keyClick(focus ? focus : box, Qt::Key_Return);
        });
        poll.start(20);
        const bool ok = ShellCopyToEnd(MainWindow(), file, dst.Path());
        poll.stop();
        // Checked first, because the other flags stay false when no question was ever seen and
        // would then point to the wrong cause.
        QVERIFY(answered);
        QVERIFY(parentVisible);
        QVERIFY(progressAside);
        QVERIFY(focused);
        QVERIFY(ok); // Enter is "Заменить", never "Отмена"
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("q.txt"))), QByteArray("the new one"));
    }

    // These names would break a text built by chained arg() calls. For example, "%1 в %2" filled
    // with "100%1.txt" and then with "/target/" would put the target into the name, giving
    // "100/target/.txt в %2".
    void progressTextKeepsPercentNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("to");
        QTest::newRow("%1 in the name") << "100%1.txt"
                                        << "/target/";
        QTest::newRow("%2 and %1") << "%2 и %1"
                                   << "/t/";
        QTest::newRow("%3 before the counts") << "a%3b%4"
                                              << "/t/";
        QTest::newRow("%1 in the target") << "plain.txt"
                                          << "/t%1/";
    }
    void progressTextKeepsPercentNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, to);
        TCopyProgress p;
        // The folder is put in front only here; the expected text has the bare name after
        // "Копирование: ", while the target appears in full.
        p.currentFile = QStringLiteral("/src/") + name;
        p.doneFiles = 3;
        p.totalFiles = 7;
        QCOMPARE(ShellCopyProgressText(p, to), QStringLiteral("Копирование: ") + name +
                                                   QStringLiteral("\nв ") + to +
                                                   QStringLiteral("\n3 из 7"));
    }

    // The system copy's window, the default one, shows the bytes, the speed and the time left
    // under its designed lines, as the own copy window does.
    void progressTextCarriesTheBytes()
    {
        TCopyProgress p;
        p.currentFile = QStringLiteral("/src/big.bin");
        p.doneFiles = 1;
        p.totalFiles = 2;
        // 3 MiB of 12 MiB leaves three quarters to copy, so there is a remaining time to show.
        p.doneBytes = 3 << 20;
        p.totalBytes = 12 << 20;
        const QStringList lines = ShellCopyProgressText(p, QStringLiteral("/t/"), 3000).split('\n');
        // The lines are the name, the target, the file count and, last, the bytes with what
        // follows them.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[2], QStringLiteral("1 из 2"));
        // A fixed Russian locale makes the expected sizes independent of the locale of the machine
        // that runs the test.
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        // Only the start of the line is compared, because the speed and the time left come after
        // the sizes.
        QVERIFY2(lines[3].startsWith(
                     QStringLiteral("%1 из %2")
                         .arg(ru.formattedDataSize(3 << 20), ru.formattedDataSize(12 << 20))),
                 qPrintable(lines[3]));
        QVERIFY2(lines[3].contains(QStringLiteral("осталось")), qPrintable(lines[3]));
    }

    // Both ways of copying have to pass the same checks on the same tree.
    void noticesOfOneCopyComeInOneBox_data()
    {
        QTest::addColumn<bool>("os");
        QTest::newRow("os copy") << true;
        QTest::newRow("own copy") << false;
    }
    void noticesOfOneCopyComeInOneBox()
    {
        QFETCH(bool, os);
        TAppFixture app;
        TTestDir src, dst;
        src.MakeDir(QStringLiteral("tree"));
        QStringList pipes;
        for (int i = 0; i < 3; ++i) {
            pipes.append(src.File(QStringLiteral("tree/pipe%1").arg(i)));
            // A named pipe is not a regular file, so each of the three gives the copy something to
            // report. encodeName turns the path into the bytes the system call expects.
            QCOMPARE(::mkfifo(QFile::encodeName(pipes.last()).constData(), 0644), 0);
        }
        // Shows that the rest of the tree is still copied when its neighbours are left out.
        src.MakeFile(QStringLiteral("tree/plain.txt"), "plain");
        bool ok = false;
        if (os) {
            ok = ShellCopyToEnd(MainWindow(), src.File(QStringLiteral("tree")), dst.Path());
        } else {
            TCopyForm form(MainWindow());
            form.Source = src.File(QStringLiteral("tree"));
            form.Dest = dst.Path();
            // The timer can fire only once exec() below runs its event loop, so the copy begins
            // with the form already open.
            form.StartTimer->start();
            ok = form.exec() == TCopyForm::mrOk;
        }
        QVERIFY(ok);
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("tree/plain.txt"))), QByteArray("plain"));
        // One box for the whole copy; a box for each pipe would make this 3.
        QCOMPARE(app.dialogs.shown.size(), 1);
        const TShownDialog &box = app.dialogs.shown.first();
        QCOMPARE(box.kind, TShownDialog::Notices);
        for (const QString &pipe : pipes)
            QVERIFY2(box.text.contains(pipe), qPrintable(box.text));
        // Three notices on a line each are parted by two line breaks, so an additional or a
        // doubled notice would fail here.
        QCOMPARE(box.text.count(QLatin1Char('\n')), 2);
    }

    void longNoticeListKeepsItsButtonOnScreen()
    {
        TAppFixture app;
        TRealDialogs real(app.dialogs);
        QStringList lines;
        for (int i = 0; i < 1000; ++i)
            lines.append(
                QStringLiteral("«/some/folder/file%1» не обычный файл и не копируется.").arg(i));
        bool seen = false, fits = false, scrolls = false, whole = false;
        // Has to be set before ShowNotices, which returns only after the box is closed; the zero
        // timer fires inside the box's own event loop.
        QTimer::singleShot(0, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            // The assignment is repeated until a modal window is there, in case the timer fires
            // before the box is active.
            QTRY_VERIFY(box = QApplication::activeModalWidget());
            seen = true;
            const QRect screen = box->screen()->availableGeometry();
            auto *buttons = box->findChild<QDialogButtonBox *>();
            auto *text = box->findChild<QPlainTextEdit *>();
            QVERIFY(buttons && text);
            QAbstractButton *okButton = buttons->button(QDialogButtonBox::Ok);
            // The frame height includes the title bar, and the available geometry leaves out
            // panels and docks, so this compares the whole window with the room it really has.
            fits = box->frameGeometry().height() <= screen.height() && okButton->isVisible();
            // A maximum above zero means the text is longer than the visible area and can be
            // scrolled.
            scrolls = text->verticalScrollBar()->maximum() > 0;
            whole = text->toPlainText().split(QLatin1Char('\n')).size() == 1000;
            // Closes the box, which lets the blocked ShowNotices call return.
            okButton->click();
        });
        Dialogs().ShowNotices(lines, QStringLiteral("Копирование"), Mb::IconInformation);
        QVERIFY(seen);
        QVERIFY(fits);
        QVERIFY(scrolls);
        QVERIFY(whole);
    }

    // The long lists go through each set of buttons, and the three-name rows ask the same of a
    // short box. With only Yes and No to choose from, Escape has to count as No.
    void questionThatDoesNotFitScrolls_data()
    {
        QTest::addColumn<int>("names");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("press"); // a QDialogButtonBox::StandardButton, 0 for Escape
        QTest::addColumn<int>("result");
        const int yes = QDialogButtonBox::Yes, no = QDialogButtonBox::No;
        QTest::newRow("1,000 names, yes") << 1000 << int(Mb::YesNo) << yes << int(Mb::IdYes);
        QTest::newRow("1,000 names, no") << 1000 << int(Mb::YesNo) << no << int(Mb::IdNo);
        QTest::newRow("1,000 names, Escape") << 1000 << int(Mb::YesNo) << 0 << int(Mb::IdNo);
        QTest::newRow("1,000 names, cancel")
            << 1000 << int(Mb::YesNoCancel) << int(QDialogButtonBox::Cancel) << int(Mb::IdCancel);
        QTest::newRow("1,000 names, ok")
            << 1000 << int(Mb::Ok) << int(QDialogButtonBox::Ok) << int(Mb::IdOk);
        QTest::newRow("3 names, yes") << 3 << int(Mb::YesNo) << yes << int(Mb::IdYes);
        QTest::newRow("3 names, Escape") << 3 << int(Mb::YesNo) << 0 << int(Mb::IdNo);
    }
    void questionThatDoesNotFitScrolls()
    {
        QFETCH(int, names);
        QFETCH(int, flags);
        QFETCH(int, press);
        QFETCH(int, result);
        TAppFixture app;
        TRealDialogs real(app.dialogs);
        // Lines in this text end with a carriage return, not a line feed.
        QString text = QStringLiteral("удаляемые файлы:\r\r");
        QStringList all;
        for (int i = 0; i < names; ++i) {
            all.append(QStringLiteral("file%1.txt").arg(i));
            text += all.last() + QLatin1Char('\r');
        }
        bool seen = false, fits = false, buttonOnScreen = false, whole = false;
        QTimer::singleShot(0, this, [&] {
            QWidget *box = nullptr;
            QTRY_VERIFY(box = QApplication::activeModalWidget());
            seen = true;
            const QRect screen = box->screen()->availableGeometry();
            fits = box->frameGeometry().height() <= screen.height();
            auto *buttons = box->findChild<QDialogButtonBox *>();
            QVERIFY(buttons);
            // For Escape, where press is 0, there is no button to press, so the position of Yes is
            // checked instead.
            QAbstractButton *button = buttons->button(
                QDialogButtonBox::StandardButton(press ? press : int(QDialogButtonBox::Yes)));
            // Falls back to the first button there is; value(0) gives null for an empty list,
            // which the next check catches.
            if (!button)
                button = buttons->buttons().value(0);
            QVERIFY(button);
            // The button's own coordinates are turned into screen coordinates, so that they can be
            // compared with the screen's rectangle.
            const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
            buttonOnScreen = button->isVisible() && screen.contains(at);
            // Every name is there to read, in the box or in its scrolling area.
            QString shown;
            for (const QLabel *label : box->findChildren<QLabel *>())
                shown += label->text();
            for (const QPlainTextEdit *edit : box->findChildren<QPlainTextEdit *>())
                shown += edit->toPlainText();
            // The ending keeps one name from passing for another: "file1.txt" is not contained in
            // "file11.txt", whereas a bare "file1" would be.
            whole = std::all_of(all.begin(), all.end(),
                                [&](const QString &name) { return shown.contains(name); });
            if (press)
                buttons->button(QDialogButtonBox::StandardButton(press))->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(
            Dialogs().MessageBox(text, QStringLiteral("Подтверждаете удаление файлов?"), flags),
            result);
        QVERIFY(seen);
        QVERIFY(fits);
        QVERIFY(buttonOnScreen);
        QVERIFY(whole);
    }

    void boxIsWideEnoughForItsTitle_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("names");
        QTest::addColumn<bool>("replace");
        QTest::newRow("delete question") << "Подтверждаете удаление файлов?" << 1 << false;
        QTest::newRow("copy question") << "Подтверждаете копирование?" << 1 << false;
        QTest::newRow("long list") << "Подтверждаете удаление файлов?" << 1000 << false;
        QTest::newRow("replace question")
            << "Замена файла: подтвердите замену уже существующего файла" << 1 << true;
    }
    void boxIsWideEnoughForItsTitle()
    {
        QFETCH(QString, caption);
        QFETCH(int, names);
        QFETCH(bool, replace);
        TAppFixture app;
        TRealDialogs real(app.dialogs);
        QString text;
        // Lines as short as "f0" need hardly any width, so a wide enough box can only come from
        // regard for its title.
        for (int i = 0; i < names; ++i)
            text += QStringLiteral("f%1\r").arg(i);
        int width = 0, needed = 0;
        QTimer::singleShot(0, this, [&] {
            QWidget *box = nullptr;
            QTRY_VERIFY(box = QApplication::activeModalWidget());
            QCOMPARE(box->windowTitle(), caption);
            // The title bar draws the title bold, beside at least three frame buttons.
            QFont font = box->font();
            font.setBold(true);
            // Three buttons of 24 pixels add 72 to the width of the bold title.
            needed = QFontMetrics(font).horizontalAdvance(caption) + 3 * 24;
            // Measured before Escape closes the box.
            width = box->frameGeometry().width();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        if (replace)
            Dialogs().AskReplace(text, caption);
        else
            Dialogs().MessageBox(text, caption, Mb::YesNo | Mb::IconQuestion);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }

    // The two values are opposite in each row, so the outcome tells whether the copy used the tick
    // at the start or the later one.
    void autoResumeTickReachesTheRunningCopy_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("whileRunning");
        QTest::newRow("ticked while it runs") << false << true;
        QTest::newRow("unticked while it runs") << true << false;
    }
    void autoResumeTickReachesTheRunningCopy()
    {
        // With the tick, a target equal to its source in size and time counts as copied; the
        // copy must see the tick as it is when it comes to that file, not as it was at the start.
        QFETCH(bool, atStart);
        QFETCH(bool, whileRunning);
        TAppFixture app;
        TTestDir src, dst;
        // One moment is given to both files, which also have the same twelve bytes, so the target
        // equals its source in size and time.
        const QDateTime when = QDateTime::currentDateTime().addDays(-3);
        const QString file = src.MakeFile(QStringLiteral("same.bin"), "twelve bytes", when);
        dst.MakeFile(QStringLiteral("same.bin"), "twelve bytes", when);
        TCopyForm form(MainWindow());
        form.Source = file;
        form.Dest = dst.Path();
        form.MyCheckBox1->setChecked(atStart);
        bool asked = false, ticked = false;
        QTimer poll;
        connect(&form, &TCopyForm::Showing, this, [&] {
            form.PauseBtn->click(); // the copy starts paused
            poll.start(5);
        });
        connect(&poll, &QTimer::timeout, this, [&] {
            // A visible prompt means the copy did not count the target as done. Skipping lets it
            // run to its end without touching the file.
            if (form.Prompt()->isVisible()) {
                asked = true;
                form.Prompt()->Btn3->click(); // "Пропустить"
                return;
            }
            // The tick is changed once only: a second pass would click the pause button again and
            // halt the copy it had just resumed.
            if (ticked || !form.CloseTimer->isActive())
                return;
            ticked = true;
            // Changed while the copy is still paused and before the click that resumes it, so the
            // file is reached with the new value.
            form.MyCheckBox1->setChecked(whileRunning);
            form.PauseBtn->click();
        });
        form.StartTimer->start();
        QCOMPARE(form.exec(), int(TCopyForm::mrOk));
        QVERIFY(ticked);
        // Ticked means no question, unticked means a question; the value at the start must not
        // matter.
        QCOMPARE(asked, !whileRunning);
        // The content is the same whether the file was skipped or counted as copied, so this only
        // shows that the target was left whole.
        QCOMPARE(ReadOrMissing(dst.File(QStringLiteral("same.bin"))), QByteArray("twelve bytes"));
    }

    void programIgnoresTheFileSizeSignal()
    {
        // The real program, started as a user would: a write past `ulimit -f` must fail with
        // EFBIG, not end it. An ignored signal is inherited, so the child starts with the default.
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../tavrix");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        TTestDir folder;
        QProcess tavrix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRIX_DIR"), folder.Path());
        // Lets the program run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tavrix.setProcessEnvironment(env);
        // Runs in the child between fork and exec, so the test's own signal handling stays as it
        // is.
        tavrix.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
        tavrix.start(program, {});
        QVERIFY(tavrix.waitForStarted());
        const QString status = QStringLiteral("/proc/%1/status").arg(tavrix.processId());
        auto ignored = [&] {
            QFile f(status);
            // The status file cannot be opened once the process is gone, and that counts as not
            // ignored.
            if (!f.open(QIODevice::ReadOnly))
                return false;
            // SigIgn is a hexadecimal mask in which signal n has bit n - 1. Where SIGXFSZ is 25
            // that is bit 24, so a mask of 0000000001000000 shifted right by 24 gives 1. The 7
            // skips the label "SigIgn:".
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("SigIgn:"))
                    return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1)) &
                            1) != 0;
            return false;
        };
        // The program sets the signal some time after it has started, hence the repeated look. A
        // program that ends early stops the wait at once.
        QTRY_VERIFY_WITH_TIMEOUT(tavrix.state() != QProcess::Running || ignored(), 10000);
        // Read again before the kill, because the wait above is also satisfied by a process that
        // has ended.
        const bool wasIgnored = tavrix.state() == QProcess::Running && ignored();
        // Ended before the final check, so that a failure does not leave the program running.
        tavrix.kill();
        tavrix.waitForFinished();
        QVERIFY(wasIgnored);
    }
};

QTEST_MAIN(TestGuiCopyFaults)
#include "tst_gui_copyfaults.moc"
