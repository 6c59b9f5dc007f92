// Faults of the search page and of the history boxes that trying the program as a user found,
// on the real main window: the start folder as typed, completion that rewrote typed text, and
// names that are not UTF-8.
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "platform/TextFile.h"
#include "search/TFinder.h"
#include "search/TSearchModel.h"
#include "search/TSearchPage.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TSearchPage &Page()
{
    return *Find<TSearchPage>();
}

// Starts the search with the texts as the boxes hold them and waits for its end.
bool RunSearch()
{
    Page().StartSFBtn->click();
    if (!QTest::qWaitFor([] { return Page().StartSFBtn->isEnabled(); }, 30000))
        return false;
    return QTest::qWaitFor(
        [] { return Page().SearchLV->model()->rowCount() == Page().SearchLV->Model()->Count(); });
}

int ResultRow(const QString &folder, const QString &caption)
{
    const TSearchModel *model = Page().SearchLV->Model();
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->Result(i).folder == folder && model->Result(i).caption == caption)
            return i;
    return -1;
}

bool FocusResult(int row)
{
    QAbstractItemView *list = Page().SearchLV;
    list->setCurrentIndex(list->model()->index(row, 0));
    return FocusOn(list);
}

QByteArray MakeRawFileAt(int dirFd, const char *name)
{
    const int fd = openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return {};
    close(fd);
    return name;
}

qint64 SizeOf(const QByteArray &path)
{
    struct stat st
    {
    };
    return stat(path.constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

QByteArray MakeRawFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return {};
    const bool ok = write(fd, content.constData(), size_t(content.size())) == content.size();
    close(fd);
    return ok ? path : QByteArray();
}

// Folders of \a name one in another below \a base until the path is longer than PATH_MAX, each
// made relative to the one above; the deepest, or empty.
QString MakeTooDeep(const QString &base, const QString &name)
{
    QString path = base;
    int fd = open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY);
    const QByteArray n = QFile::encodeName(name);
    while (fd >= 0 && QFile::encodeName(path).size() < PATH_MAX) {
        if (mkdirat(fd, n.constData(), 0755) != 0)
            break;
        const int next = openat(fd, n.constData(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        path += name + QLatin1Char('/');
    }
    const bool made = fd >= 0 && QFile::encodeName(path).size() >= PATH_MAX &&
                      !MakeRawFileAt(fd, "deep.txt").isEmpty();
    if (fd >= 0)
        close(fd);
    return made ? path : QString();
}

} // namespace

class TestSearchFaults : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDir> m_dir;
    QString m_startCwd;

private slots:
    void initTestCase()
    {
        InitTestApplication();
        m_startCwd = QDir::currentPath();
    }
    void init()
    {
        m_dir = std::make_unique<TTestDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->Path() + QStringLiteral("xdg")));
    }
    void cleanup()
    {
        QDir::setCurrent(m_startCwd);
        m_dir.reset();
    }

    // A relative start folder and "~" name folders once, at Start: the results hold whole
    // paths, so a later change of the current folder (opening a program does that) leaves the
    // commands on the files the user saw.
    void startFolderIsResolvedOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // relative to the test folder
        QTest::newRow("relative") << "rel"
                                  << "rel/";
        QTest::newRow("relative with ./") << "./rel/"
                                          << "rel/";
        QTest::newRow("home") << "~"
                              << "home/";
        QTest::newRow("in the home folder") << "~/Docs"
                                            << "home/Docs/";
    }
    void startFolderIsResolvedOnce()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        m_dir->MakeFile(QStringLiteral("rel/victim.txt"), "victim");
        m_dir->MakeFile(QStringLiteral("rel/rel/victim.txt"), "the other one");
        m_dir->MakeFile(QStringLiteral("home/victim.txt"), "home");
        m_dir->MakeFile(QStringLiteral("home/Docs/victim.txt"), "docs");
        m_dir->MakeFile(QStringLiteral("home/rel/victim.txt"), "home's rel");
        const QByteArray home = qgetenv("HOME");
        const auto restore = qScopeGuard([home] { qputenv("HOME", home); });
        qputenv("HOME", QFile::encodeName(m_dir->Path() + QStringLiteral("home")));
        QVERIFY(QDir::setCurrent(m_dir->Path()));
        TAppFixture app;
        Find<QToolButton>("SFbtn")->click();
        Page().ComboBox1->setEditText(typed);
        Page().ComboBox2->setEditText(QStringLiteral("victim.txt"));
        Page().Finder1->SearchSubDir = false;
        QVERIFY(RunSearch());
        const QString folder = m_dir->Path() + expected;
        QCOMPARE(Page().SearchLV->Model()->Count(), 1);
        QCOMPARE(Page().SearchLV->Model()->Result(0).folder, folder);

        // The program's current folder moves; Delete takes the file that was found.
        QVERIFY(QDir::setCurrent(m_dir->Path() + QStringLiteral("rel")));
        QVERIFY(FocusResult(0));
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(Page().SearchLV, Qt::Key_Delete);
        for (const char *name : {"rel/", "rel/rel/", "home/", "home/Docs/", "home/rel/"}) {
            const QString path = m_dir->Path() + QLatin1String(name);
            QCOMPARE(QFile::exists(path + QStringLiteral("victim.txt")), path != folder);
        }
    }

    // Open on a found script asks before it runs it, as Enter in a pane does.
    void openingAFoundScriptAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("call"); // what the shell was asked; empty: nothing
        QTest::newRow("Запустить") << int(Mb::IdYes) << "open";
        QTest::newRow("Открыть") << int(Mb::IdNo) << "document";
        QTest::newRow("Отмена") << int(Mb::IdCancel) << "";
    }
    void openingAFoundScriptAsks()
    {
        QFETCH(int, answer);
        QFETCH(QString, call);
        const QString script =
            m_dir->MakeFile(QStringLiteral("found/run.sh"), "#!/bin/sh\necho hi\n");
        QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner));
        TAppFixture app;
        Find<QToolButton>("SFbtn")->click();
        Page().ComboBox1->setEditText(m_dir->Path() + QStringLiteral("found"));
        Page().ComboBox2->setEditText(QStringLiteral("run.sh"));
        QVERIFY(RunSearch());
        QCOMPARE(Page().SearchLV->Model()->Count(), 1);
        QVERIFY(FocusResult(0));
        QAbstractItemView *list = Page().SearchLV;
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
        app.dialogs.messageAnswers = {answer};
        Page().N1->trigger();
        QCOMPARE(app.dialogs.Messages(),
                 QStringList{QStringLiteral("«run.sh» — исполняемый текстовый файл (сценарий).\r"
                                            "Запустить его или открыть как документ?")});
        if (call.isEmpty()) {
            QVERIFY(app.shell.calls.isEmpty());
        } else {
            QCOMPARE(app.shell.calls.size(), 1);
            QCOMPARE(app.shell.calls.first().what, call);
            QCOMPARE(app.shell.calls.first().path, script);
        }
    }

    // Typing into a box with a history never gets the rest of an entry appended: the search
    // runs with what was typed. Matching entries are offered in a list under the box.
    void historyBoxesKeepWhatWasTyped_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("typed");
        QTest::newRow("mask") << "ComboBox2"
                              << "*.txt"
                              << "*";
        QTest::newRow("folder") << "ComboBox1"
                                << "tree/sub/"
                                << "tree/";
        QTest::newRow("ftp user") << "FtpUN"
                                  << ""
                                  << "an"; // "anonymous" is its own entry
    }
    void historyBoxesKeepWhatWasTyped()
    {
        QFETCH(QString, box);
        QFETCH(QString, history);
        QFETCH(QString, typed);
        const QString root = m_dir->Path();
        m_dir->MakeFile(QStringLiteral("tree/sub/a.txt"), "a");
        m_dir->MakeFile(QStringLiteral("tree/b.dat"), "b");
        TAppFixture app([&](const QString &programDir) {
            if (box == QLatin1String("ComboBox2"))
                WriteTextLines(programDir + QStringLiteral("SF_Files.lst"), {history});
            else if (box == QLatin1String("ComboBox1"))
                WriteTextLines(programDir + QStringLiteral("SF_Dirs.lst"), {root + history});
        });
        if (box == QLatin1String("FtpUN"))
            Halves().Show(TRightPage::Ftp);
        else
            Find<QToolButton>("SFbtn")->click();
        auto *combo = MainForm->findChild<QComboBox *>(box);
        QVERIFY(combo);
        const QString text = box == QLatin1String("ComboBox1") ? root + typed : typed;
        combo->lineEdit()->clear();
        QVERIFY(FocusOn(combo->lineEdit()));
        QTest::keyClicks(combo->lineEdit(), text);
        QCOMPARE(combo->currentText(), text);
        QVERIFY(combo->completer());
        QTRY_VERIFY(combo->completer()->popup()->isVisible());
        QCOMPARE(combo->currentText(), text);
        if (box == QLatin1String("FtpUN"))
            return;
        if (box == QLatin1String("ComboBox2"))
            Page().ComboBox1->setEditText(root + QStringLiteral("tree/"));
        else
            Page().ComboBox2->setEditText(QStringLiteral("*"));
        QVERIFY(RunSearch());
        // "*" finds b.dat too; "tree/" holds b.dat beside the folder sub.
        QVERIFY(ResultRow(root + QStringLiteral("tree/"), QStringLiteral("b.dat")) >= 0);
    }

    // A result whose name is not UTF-8 is deleted and copied by its bytes, as the panes do;
    // what needs the name as text (open, open with, open folder) is refused before any question.
    void undecodableNamesAreDeletedAndCopiedByTheirBytes()
    {
        const QString folder = m_dir->MakeDir(QStringLiteral("odd"));
        const QString target = m_dir->MakeDir(QStringLiteral("target"));
        const QByteArray copied = QFile::encodeName(folder) + "copy\xff.txt";
        const QByteArray deleted = QFile::encodeName(folder) + "del\xfe.txt";
        // A look-alike that the text of the name would reach instead.
        const QByteArray lookalike = QFile::encodeName(folder) + "del\xef\xbf\xbd.txt";
        QVERIFY(!MakeRawFile(copied, "copy me").isEmpty());
        QVERIFY(!MakeRawFile(deleted, "delete me").isEmpty());
        QVERIFY(!MakeRawFile(lookalike, "keep me").isEmpty());
        TAppFixture app;
        Pane(1).GetFileList(target, QStringLiteral("*.*"));
        Find<QToolButton>("SFbtn")->click();
        Page().ComboBox1->setEditText(folder);
        Page().ComboBox2->setEditText(QStringLiteral("*.txt"));
        QVERIFY(RunSearch());
        QCOMPARE(Page().SearchLV->Model()->Count(), 3);
        auto rowOf = [](const QByteArray &path) {
            for (int i = 0; i < Page().SearchLV->Model()->Count(); ++i)
                if (Page().SearchLV->Model()->Result(i).NativePath() == path)
                    return i;
            return -1;
        };

        // Open, open with and open folder refuse without asking anything first.
        QVERIFY(FocusResult(rowOf(copied)));
        QTest::keyClick(Page().SearchLV, Qt::Key_Return);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(app.dialogs.Messages().first().contains(QStringLiteral("нельзя передать")));
        QVERIFY(app.shell.calls.isEmpty());

        app.dialogs.shown.clear();
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(Page().SearchLV, Qt::Key_F5);
        const QByteArray copy = QFile::encodeName(target) + "copy\xff.txt";
        QTRY_VERIFY(access(copy.constData(), F_OK) == 0);
        QTRY_COMPARE(SizeOf(copy), qint64(7));
        QCOMPARE(app.dialogs.shown.size(), 1); // the question, no refusal
        QVERIFY(app.dialogs.Errors().isEmpty());

        app.dialogs.shown.clear();
        QVERIFY(FocusResult(rowOf(deleted)));
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(Page().SearchLV, Qt::Key_Delete);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(access(deleted.constData(), F_OK) != 0);
        QVERIFY(access(lookalike.constData(), F_OK) == 0);
        QCOMPARE(rowOf(deleted), -1);
    }

    // A folder deeper than the longest path the system takes is searched by descriptors; the
    // commands that need the whole path say that it is too long, before any question.
    void foldersBeyondPathMaxAreSearched()
    {
        const QString top(250, QLatin1Char('x'));
        const auto remove = qScopeGuard([&] {
            const int fd = open(QFile::encodeName(m_dir->Path()).constData(), O_RDONLY);
            RemoveTreeAt(fd, QFile::encodeName(top).constData());
            close(fd);
        });
        const QString deep = MakeTooDeep(m_dir->Path(), top);
        QVERIFY(!deep.isEmpty());
        m_dir->MakeFile(QStringLiteral("near.txt"), "near");
        TAppFixture app;
        Find<QToolButton>("SFbtn")->click();
        Page().ComboBox1->setEditText(m_dir->Path());
        Page().ComboBox2->setEditText(QStringLiteral("deep.txt"));
        QVERIFY(RunSearch());
        QCOMPARE(Page().SearchLV->Model()->Count(), 1);
        QCOMPARE(Page().SearchLV->Model()->Result(0).folder, deep);
        QVERIFY(FocusResult(0));
        for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_F5, Qt::Key_Return}) {
            app.dialogs.shown.clear();
            QTest::keyClick(Page().SearchLV, key);
            QCOMPARE(app.dialogs.Messages().size(), 1);
            QVERIFY2(
                app.dialogs.Messages().first().startsWith(QStringLiteral("Путь слишком длинный")),
                qPrintable(app.dialogs.Messages().first()));
        }
        QCOMPARE(Page().SearchLV->Model()->Count(), 1);
        QVERIFY(app.shell.calls.isEmpty());
    }
};

QTEST_MAIN(TestSearchFaults)
#include "tst_gui_searchfaults.moc"
