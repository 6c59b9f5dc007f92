// The settings window on the real main window: options at start-up, the apply, the saved paths.
#include "CoreSupport.h"
#include "TestSupport.h"
#include "Undeletable.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPathHistory.h"
#include "platform/ProgramDir.h"
#include "settings/TIniFile.h"
#include "settings/TOptions.h"
#include "settings/TSetUpForm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
using CoreSupport::ReadAll;

// Ends the run on failure, a short write included. It is called from the callbacks that fill the
// program folder, where a failed QVERIFY would return from the callback alone and the test would
// go on with a missing file.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Opens the settings window with the toolbar's command; \a inside runs while it shows and
// ends it (OK, Cancel or the close box). False when the window never showed.
bool RunSetup(const std::function<void()> &inside)
{
    // The timer is set before the click because the click does not return while the modal window
    // is up; the window's own event loop then fires it. The lambda may hold shown by reference
    // since this function is still waiting inside the click at that time.
    bool shown = false;
    QTimer::singleShot(0, SetUpForm, [&] {
        shown = SetUpForm->isVisible() && SetUpForm->isModal();
        inside();
        // A failed QCOMPARE in inside returns from that lambda early, before its click on OK or
        // Cancel. Without this reject the window would stay open and the test would hang in the
        // click below.
        if (SetUpForm->isVisible())
            SetUpForm->reject();
    });
    Find<QToolButton>("SetupBtn")->click();
    return shown;
}

// The path is built from TAVRIX_DIR at each call and not kept, because every test has a program
// folder of its own.
QString IniFile()
{
    return QDir(qEnvironmentVariable("TAVRIX_DIR")).filePath(QStringLiteral("Tavrix.ini"));
}

QString HistFile()
{
    return QDir(qEnvironmentVariable("TAVRIX_DIR")).filePath(QStringLiteral("HistList.lst"));
}

// Makes the callback that fills the program folder before the windows are created. A null array
// writes no file, while an empty one that is not null writes an empty file: Files(QByteArray(),
// "/a\r\n") leaves a history file and no settings. The arrays are captured by value because the
// callback outlives this call, and dir must end with a slash.
std::function<void(const QString &)> Files(const QByteArray &ini, const QByteArray &hist = {})
{
    return [ini, hist](const QString &dir) {
        if (!ini.isNull())
            WriteFile(dir + QStringLiteral("Tavrix.ini"), ini);
        if (!hist.isNull())
            WriteFile(dir + QStringLiteral("HistList.lst"), hist);
    };
}
} // namespace

// Each test builds a new TAppFixture, with the files planted before the windows read them, works
// the window through RunSetup, and then checks the options in memory and the files on disk
// separately, since the two may rightly differ. FreeForms followed by CreateForms plays a restart:
// what was only in memory is lost and the files are read again. SetUpForm must be read anew after
// that, never kept in a local pointer across it.
class TestSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitTestApplication(); }

    void theWindowAsLaidOut()
    {
        TAppFixture app;
        QCOMPARE(SetUpForm->windowTitle(), QStringLiteral("SetUpForm"));
        QCOMPARE(SetUpForm->size(), QSize(445, 399));
        QCOMPARE(SetUpForm->GroupBox1->title(), QStringLiteral("Просматриваемые файлы"));
        QCOMPARE(SetUpForm->GroupBox2->title(), QStringLiteral("Сохраненные ссылки"));
        const QStringList labels{SetUpForm->Label1->text(), SetUpForm->Label2->text(),
                                 SetUpForm->Label3->text(), SetUpForm->Label4->text()};
        QCOMPARE(labels, (QStringList{QStringLiteral("Текст"), QStringLiteral("Изображения"),
                                      QStringLiteral("Аудио"), QStringLiteral("Видео")}));
        QCOMPARE(SetUpForm->CheckBox1->text(), QStringLiteral("Копировать средствами OS"));
        QCOMPARE(SetUpForm->CheckBox2->text(), QStringLiteral("Удалять в карзину"));
        QCOMPARE(SetUpForm->CheckBox3->text(), QStringLiteral("Системные иконки"));
        QCOMPARE(SetUpForm->SpeedButton1->toolTip(), QStringLiteral("Удалить"));
        QCOMPARE(SetUpForm->SpeedButton2->toolTip(), QStringLiteral("Очистить все"));
        // A picture on both, from the style where the desktop's theme has none.
        for (const QToolButton *button : {SetUpForm->SpeedButton1, SetUpForm->SpeedButton2})
            QVERIFY2(!button->icon().pixmap(16, 16).isNull(), qPrintable(button->objectName()));
        QCOMPARE(SetUpForm->BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(SetUpForm->BitBtn2->text(), QStringLiteral("Cancel"));
    }

    void noFileGivesDefaultsAndTheFirstOkWritesAllSevenKeys()
    {
        TAppFixture app;
        // Creating the windows must not write the settings; the file appears with the first OK.
        QVERIFY(!QFile::exists(IniFile()));
        QVERIFY(SetUpForm->CheckBox1->isChecked());
        // Ticked by default: the option decides where a delete goes, and the trash is safe.
        QVERIFY(SetUpForm->CheckBox2->isChecked());
        QVERIFY(!SetUpForm->CheckBox3->isChecked());
        QVERIFY(RunSetup([] {
            QCOMPARE(SetUpForm->Edit1->text(), TOptions::DefaultTextExts);
            QCOMPARE(SetUpForm->Edit2->text(), TOptions::DefaultImageExts);
            QCOMPARE(SetUpForm->Edit3->text(), TOptions::DefaultAudioExts);
            QCOMPARE(SetUpForm->Edit4->text(), TOptions::DefaultVideoExts);
            SetUpForm->BitBtn1->click();
        }));
        // The comparison is byte for byte, so it fixes the order of the sections and keys, the CR
        // LF line ends, the missing blank line between sections and the switches written as 1 or
        // 0.
        QCOMPARE(ReadAll(IniFile()), "[Exts]\r\nVideo=" + TOptions::DefaultVideoExts.toUtf8() +
                                         "\r\nAudio=" + TOptions::DefaultAudioExts.toUtf8() +
                                         "\r\nText=" + TOptions::DefaultTextExts.toUtf8() +
                                         "\r\nImage=" + TOptions::DefaultImageExts.toUtf8() +
                                         "\r\n"
                                         "[Sets]\r\n"
                                         "DeleteBasket=1\r\n"
                                         "SystemIcons=0\r\n"
                                         "CopywithOS=1\r\n");
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    void optionsAtStartUp_data()
    {
        QTest::addColumn<QByteArray>("sets");
        QTest::addColumn<bool>("copyWithOS");
        QTest::addColumn<bool>("deleteBasket");
        QTest::addColumn<bool>("systemIcons");
        // A value is read as a number: 0x0 is hexadecimal zero and so off, and 2 is not zero and
        // so on. SystemIcons is not in the text and keeps its default, off.
        QTest::newRow("hex zero, yes, two")
            << QByteArray("CopywithOS=0x0\nDeleteBasket=2\n") << false << true << false;
        // Words are not numbers, so both keys fall back to their defaults: CopywithOS on,
        // SystemIcons off. The row also has a key in lower case and blanks around the equals sign.
        QTest::newRow("words are defaults")
            << QByteArray("copywithos = yes\nSystemIcons=no\n") << true << true << false;
        QTest::newRow("system icons on") << QByteArray("SystemIcons=1\n") << true << true << true;
        QTest::newRow("trash off") << QByteArray("DeleteBasket=0\n") << true << false << false;
        // A lone CR ends a line here. CopywithOS without an equals sign has no value and stays at
        // its default, and DeleteBasket on the next line is still found.
        QTest::newRow("keys without =, CR line ends")
            << QByteArray("CopywithOS\rDeleteBasket=1\r") << true << true << false;
    }
    void optionsAtStartUp()
    {
        QFETCH(QByteArray, sets);
        QFETCH(bool, copyWithOS);
        QFETCH(bool, deleteBasket);
        QFETCH(bool, systemIcons);
        TAppFixture app(Files("[Sets]\n" + sets));
        QCOMPARE(SetUpForm->CheckBox1->isChecked(), copyWithOS);
        QCOMPARE(SetUpForm->CheckBox2->isChecked(), deleteBasket);
        QCOMPARE(SetUpForm->CheckBox3->isChecked(), systemIcons);
        // The boxes are what the user sees and Options() is what the rest of the program asks, so
        // both must agree with the file.
        QCOMPARE(Options().CopywithOS, copyWithOS);
        QCOMPARE(Options().DeleteBasket, deleteBasket);
        // "SystemIcons" on says once, at start, that listing will be slower.
        QCOMPARE(app.dialogs.Messages(),
                 systemIcons ? QStringList{QStringLiteral("Загрузка файлов в список будет дольше")}
                             : QStringList());
    }

    // A FIFO in place of Tavrix.ini reads as no file, at once.
    void aSettingsFileThatIsNoFileGivesDefaults()
    {
        // Opening a FIFO for reading in the usual way waits until somebody opens it for writing.
        // Nobody does here, so a plain open would hang the start-up.
        TAppFixture app([](const QString &dir) {
            QVERIFY(mkfifo(QFile::encodeName(dir + QStringLiteral("Tavrix.ini")).constData(),
                           0644) == 0);
        });
        QVERIFY(SetUpForm->CheckBox1->isChecked());
        QCOMPARE(Options().TextExts, TOptions::DefaultTextExts);
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    // Both ways of leaving without OK must have the same effect, so the close box is a row of its
    // own.
    void cancelKeepsTheTickForTheRunButWritesNothing_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close box") << true;
    }
    void cancelKeepsTheTickForTheRunButWritesNothing()
    {
        QFETCH(bool, closeBox);
        const QByteArray ini = "; mine\r\n[Sets]\r\nCopywithOS=1\r\n";
        TAppFixture app(Files(ini, "/tmp\r\n"));
        QVERIFY(RunSetup([&] {
            // The three changes differ in when they take effect. The click on the box changes the
            // option at once, so Cancel does not take it back; the text and the list are only
            // copies in the window until OK.
            SetUpForm->CheckBox1->click();
            SetUpForm->Edit1->setText(QStringLiteral(".changed"));
            SetUpForm->ListBox1->clear();
            if (closeBox)
                SetUpForm->close();
            else
                SetUpForm->BitBtn2->click();
        }));
        // The file said 1 and the click made it 0 for this run. The extensions, the file and the
        // history are as before.
        QVERIFY(!Options().CopywithOS);
        QCOMPARE(Options().TextExts, TOptions::DefaultTextExts);
        QCOMPARE(ReadAll(IniFile()), ini);
        QCOMPARE(Find<TPathHistory>()->HistPaths(), QStringList{QStringLiteral("/tmp")});
        // The next opening shows the lists as they were.
        QVERIFY(RunSetup([] {
            QCOMPARE(SetUpForm->Edit1->text(), TOptions::DefaultTextExts);
            QCOMPARE(SetUpForm->ListBox1->count(), 1);
            QVERIFY(!SetUpForm->CheckBox1->isChecked());
        }));
        // After a restart the file's value is back.
        FreeForms();
        CreateForms();
        QVERIFY(SetUpForm->CheckBox1->isChecked());
        QVERIFY(Options().CopywithOS);
    }

    void okWritesInOrderAndKeepsTheRestOfTheFile()
    {
        // The section and key names are in other cases than the program writes, and the section
        // comes twice. The lookup ignores case, so .old is found in the first one, and saving must
        // keep that section's own spelling and the foreign lines above it.
        TAppFixture app(Files("; comment\r\n[Other]\r\nKey=v\r\n[exts]\r\ntext=.old\r\n"
                              "[EXTS]\r\nImage=.dup\r\n"));
        QVERIFY(RunSetup([] {
            QCOMPARE(SetUpForm->Edit1->text(), QStringLiteral(".old"));
            SetUpForm->Edit1->setText(QStringLiteral(" .new "));
            SetUpForm->CheckBox2->click();
            SetUpForm->BitBtn1->click();
        }));
        // Memory keeps the blanks exactly as typed, but the value read back from the file has lost
        // them. The same option can thus differ before and after a restart.
        QCOMPARE(Options().TextExts, QStringLiteral(" .new "));
        const QByteArray file = ReadAll(IniFile());
        QVERIFY2(file.startsWith("; comment\r\n[Other]\r\nKey=v\r\n[exts]\r\n"), file.constData());
        QCOMPARE(TIniFile(IniFile()).ReadString(QStringLiteral("Exts"), QStringLiteral("Text"),
                                                QString()),
                 QStringLiteral(".new"));
        // The click took the box from its default (ticked) to unticked.
        QVERIFY(!TIniFile(IniFile()).ReadBool(QStringLiteral("Sets"),
                                              QStringLiteral("DeleteBasket"), true));
        // Rewriting a file that already has CR LF ends must not double the CR or leave blank
        // lines.
        QVERIFY(!file.contains("\n\n") && !file.contains("\r\r"));
    }

    // OK replaces Tavrix.ini once with all its keys, so a kill leaves the old file or the new.
    void okIsOneSaveOfTheSettingsFile()
    {
        TAppFixture app(Files("[Sets]\r\nCopywithOS=1\r\n"));
        // The watch starts after the fixture has written its files, so only the save is counted.
        // IN_NONBLOCK makes read fail once the queue is empty, which ends the loop below;
        // otherwise it would wait for an event that never comes.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // A save writes a temporary file and renames it over Tavrix.ini. IN_MOVED_FROM reports the
        // name that was moved away, which is the temporary's.
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(app.programDir.Path()).constData(),
                                  IN_MOVED_FROM) >= 0);
        QVERIFY(RunSetup([] {
            SetUpForm->Edit1->setText(QStringLiteral(".t"));
            SetUpForm->Edit4->setText(QStringLiteral(".v"));
            SetUpForm->CheckBox1->click();
            SetUpForm->BitBtn1->click();
        }));
        int replaced = 0;
        // One read can return several events. The buffer is aligned for inotify_event because the
        // records are read in place through a cast pointer.
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = read(watch, buffer, sizeof buffer)) > 0)
            for (const char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                // Each save renames a temporary of its own name (a replaced name's events merge).
                if (event->len && QByteArray(event->name).startsWith(".Tavrix.ini."))
                    ++replaced;
                // Records vary in length: a fixed header and then len bytes of name with its
                // padding. Stepping by the header alone would land inside the name.
                p += sizeof(inotify_event) + event->len;
            }
        close(watch);
        QCOMPARE(replaced, 1);
        const TIniFile ini(IniFile());
        QCOMPARE(ini.ReadString(QStringLiteral("Exts"), QStringLiteral("Video"), {}),
                 QStringLiteral(".v"));
        // The default passed is true, so false can only come from the saved file. With the two
        // texts it shows that the single save carried both sections.
        QVERIFY(!ini.ReadBool(QStringLiteral("Sets"), QStringLiteral("CopywithOS"), true));
    }

    // A program folder others may write is not used: told once, and the settings planted in it
    // are neither read nor written.
    void anOpenProgramFolderIsToldOnceAndLeftAlone()
    {
        // The planted value is the opposite of the default, on. A ticked box further down
        // therefore shows that this file was not read.
        const QByteArray planted = "[Sets]\r\nCopywithOS=0\r\n";
        TAppFixture app([&](const QString &dir) {
            WriteFile(dir + QStringLiteral("Tavrix.ini"), planted);
            // The rights are opened after the file is written and before the windows are created,
            // so the start-up already sees a folder that others may write to.
            QCOMPARE(chmod(QFile::encodeName(dir).constData(), 0777), 0);
        });
        QTRY_COMPARE(app.dialogs.Messages().size(), 1);
        QVERIFY2(app.dialogs.Messages()[0].contains(QStringLiteral("не использует")),
                 qPrintable(app.dialogs.Messages()[0]));
        QVERIFY(SetUpForm->CheckBox1->isChecked());
        QVERIFY(RunSetup([] { SetUpForm->BitBtn1->click(); }));
        QCOMPARE(ReadAll(IniFile()), planted);
        // OK still saves, but to the settings file under .config/tavrix. It is read with false as
        // the default, so true proves that the key was written there.
        const QString own = app.programDir.File(QStringLiteral(".config/tavrix/Tavrix.ini"));
        QVERIFY(
            TIniFile(own).ReadBool(QStringLiteral("Sets"), QStringLiteral("CopywithOS"), false));
        // Once a start: nothing is left to tell when the windows come again.
        FreeForms();
        CreateForms();
        // The notice is handed out once and is then empty, so creating the windows again has
        // nothing to show and the message count stays at one.
        QCOMPARE(TakeProgramDirNotice(), QString());
        QCOMPARE(app.dialogs.Messages().size(), 1);
    }

    void savedPathsDeleteRules()
    {
        TAppFixture app(Files(QByteArray(), "/a\r\n/b\r\n/c\r\n"));
        QVERIFY(RunSetup([] {
            QListWidget *list = SetUpForm->ListBox1;
            QCOMPARE(list->count(), 3);
            // Nothing selected: nothing deleted.
            SetUpForm->SpeedButton1->click();
            QCOMPARE(list->count(), 3);
            // After a delete the next entry becomes current, or the one before when the last was
            // deleted. From /a, /b, /c, deleting row 1 selects /c; deleting /c, now the last,
            // selects /a; deleting /a leaves an empty list with no selection. The new entry must
            // be selected as well as current, so that the button can be pressed again and again.
            list->setCurrentRow(1);
            SetUpForm->SpeedButton1->click();
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->currentItem()->text(), QStringLiteral("/c"));
            SetUpForm->SpeedButton1->click();
            QCOMPARE(list->currentItem()->text(), QStringLiteral("/a"));
            QVERIFY(list->currentItem()->isSelected());
            SetUpForm->SpeedButton1->click();
            QCOMPARE(list->count(), 0);
            QVERIFY(list->selectedItems().isEmpty());
            SetUpForm->BitBtn2->click();
        }));
        // The deletions were made in the window's list only, and Cancel dropped them.
        QCOMPARE(Find<TPathHistory>()->HistPaths().size(), 3);
    }

    void clearAllAsksOnlyWhenThereIsSomething()
    {
        TAppFixture app(Files(QByteArray(), "/a\r\n"));
        // There are two answers for three clicks. The first is refused and the entry stays, the
        // second clears the list, and the third finds it empty and asks nothing, so two dialogs
        // are expected.
        app.dialogs.messageAnswers = {Mb::IdNo, Mb::IdYes};
        QVERIFY(RunSetup([&] {
            SetUpForm->SpeedButton2->click();
            QCOMPARE(SetUpForm->ListBox1->count(), 1);
            SetUpForm->SpeedButton2->click();
            QCOMPARE(SetUpForm->ListBox1->count(), 0);
            SetUpForm->SpeedButton2->click();
            SetUpForm->BitBtn1->click();
        }));
        QCOMPARE(app.dialogs.shown.size(), 2);
        QCOMPARE(app.dialogs.shown[0].text, QStringLiteral("Очистить список?"));
        QCOMPARE(app.dialogs.shown[0].caption, QStringLiteral("Удаление всех записей"));
        QCOMPARE(app.dialogs.shown[0].flags, int(Mb::YesNo));
        // Cleared and OK: an empty menu and an empty history file.
        QVERIFY(Find<TPathHistory>()->HistList()->actions().isEmpty());
        QVERIFY(QFile::exists(HistFile()));
        QCOMPARE(ReadAll(HistFile()), QByteArray());
    }

    void okRebuildsTheHistoryMenu()
    {
        // Both are folders that exist, because the test later chooses a menu item and expects the
        // pane to list it. A&B is there for its ampersand, which a menu takes as a shortcut mark;
        // the path must come back from the menu and the file unchanged.
        const QString a = QDir::tempPath(), b = QDir::rootPath();
        TAppFixture app(Files(QByteArray(), (a + "\r\n" + b + "\r\nA&B\r\n").toUtf8()));
        QVERIFY(RunSetup([] {
            SetUpForm->ListBox1->setCurrentRow(0);
            SetUpForm->SpeedButton1->click();
            SetUpForm->BitBtn1->click();
        }));
        QCOMPARE(Find<TPathHistory>()->HistPaths(), (QStringList{b, QStringLiteral("A&B")}));
        QCOMPARE(ReadAll(HistFile()), (b + "\r\nA&B\r\n").toUtf8());
        // The rebuilt items list their folder when chosen.
        Find<TPathHistory>()->HistList()->actions().first()->trigger();
        QCOMPARE(Pane(0).Folder(), b);
    }

    void longValuesComeBackCut()
    {
        TAppFixture app;
        // The options in memory keep all 10000 characters for this run. After the restart the
        // value read back is its first 2047 characters, so a longer list of extensions loses its
        // end.
        const QString value(10000, QLatin1Char('x'));
        QVERIFY(RunSetup([&] {
            SetUpForm->Edit2->setText(value);
            SetUpForm->BitBtn1->click();
        }));
        QCOMPARE(Options().ImageExts, value);
        FreeForms();
        CreateForms();
        QCOMPARE(Options().ImageExts, value.left(2047));
    }

    void aSettingsFileThatCannotBeWritten()
    {
        TAppFixture app(Files(QByteArray(), "/a\r\n/b\r\n"));
        // The settings file is made impossible to replace after the windows have read their
        // options. Where that cannot be arranged the test is skipped, as the save would simply
        // succeed.
        TUndeletable locked(app.programDir.Path(), QStringLiteral("Tavrix.ini"));
        if (!locked.IsValid())
            QSKIP("cannot make an unwritable file here");
        const QByteArray before = ReadAll(IniFile());
        QVERIFY(RunSetup([] {
            // Clearing the list gives the apply something to write to the history. If it went on
            // after the failed save of the settings, the two paths would be gone from the menu and
            // the file.
            SetUpForm->ListBox1->clear();
            SetUpForm->Edit1->setText(QStringLiteral(".x"));
            SetUpForm->BitBtn1->click();
        }));
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY2(
            app.dialogs.Errors()[0].startsWith(QStringLiteral("Unable to write to ") + IniFile()),
            qPrintable(app.dialogs.Errors()[0]));
        QCOMPARE(ReadAll(IniFile()), before);
        // The apply stopped: the lists in memory changed, the history did not.
        QCOMPARE(Options().TextExts, QStringLiteral(".x"));
        QCOMPARE(Find<TPathHistory>()->HistPaths(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
        QCOMPARE(ReadAll(HistFile()), QByteArray("/a\r\n/b\r\n"));
        locked.Release();
    }

    // A save cut short by the file size limit (a full disk alike) leaves the old file whole.
    void aSaveStoppedByTheSizeLimitKeepsTheOldFile()
    {
        const QByteArray ini = "[Exts]\r\nText=.txt\r\n[Sets]\r\nCopywithOS=1\r\n";
        TAppFixture app(Files(ini, "/a\r\n"));
        struct rlimit old
        {
        };
        getrlimit(RLIMIT_FSIZE, &old);
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead, and the program can report it.
        auto *previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered, since a process without privileges cannot raise its hard
        // limit again. The 6000 characters typed below do not fit in 4096 bytes, so the save must
        // fail partway.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked only after the limit and the signal handler are restored.
        // A failed QVERIFY here would return at once and leave the small limit in force for the
        // tests that follow.
        const bool shown = RunSetup([] {
            SetUpForm->Edit1->setText(QString(6000, QLatin1Char('t')));
            SetUpForm->BitBtn1->click();
        });
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        QVERIFY(shown);
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY(app.dialogs.Errors()[0].startsWith(QStringLiteral("Unable to write to ")));
        // All the keys are one save: the file is the old one, whole.
        QCOMPARE(ReadAll(IniFile()), ini);
        // The settings are saved before the history, and the failure stops the apply there.
        QCOMPARE(ReadAll(HistFile()), QByteArray("/a\r\n"));
        const QStringList leftovers = QDir(app.programDir.Path()).entryList(QDir::Files);
        QCOMPARE(leftovers,
                 (QStringList{QStringLiteral("HistList.lst"), QStringLiteral("Tavrix.ini")}));
    }
};

QTEST_MAIN(TestSetup)
#include "tst_gui_setup.moc"
