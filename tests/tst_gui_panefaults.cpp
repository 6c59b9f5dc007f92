// Faults of the panes and their commands that trying the program as a user found; each test
// shows one of them on the real main window.
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "fileops/TAttribFrm.h"
#include "panes/PaneTexts.h"
#include "panes/TDriveBar.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "panes/TPathHistory.h"
#include "platform/Attributes.h"
#include "platform/Mounts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void Select(TPaneView *list, const QStringList &captions)
{
    list->clearSelection();
    for (const QString &c : captions)
        list->SetSelected(Row(list, c), true);
}

// Root reads every folder: while this lives, the calling thread has no right to pass over the
// folders' permissions (the window's thread, where the panes read local folders).
class TNoReadOverride
{
public:
    TNoReadOverride()
    {
        if (geteuid() != 0)
            return;
        m_ok = syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = m_ok && syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~TNoReadOverride()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool IsValid() const { return geteuid() != 0 || m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

// Makes folders of \a name below \a base, one in another, until the path is longer than
// PATH_MAX; returns the deepest and sets \a parent to the one above it. Each is made
// relative to the one above, as no whole path reaches that deep.
QString MakeTooDeep(const QString &base, const QString &name, QString &parent)
{
    QString path = base;
    int fd = open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY);
    while (fd >= 0 && QFile::encodeName(path).size() < PATH_MAX) {
        parent = path;
        const QByteArray n = QFile::encodeName(name);
        if (mkdirat(fd, n.constData(), 0755) != 0)
            return {};
        const int next = openat(fd, n.constData(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        path += name + QLatin1Char('/');
    }
    if (fd >= 0)
        close(fd);
    return path;
}

} // namespace

class TestPaneFaults : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDir> m_dir;

private slots:
    void initTestCase() { InitTestApplication(); }
    void init()
    {
        m_dir = std::make_unique<TTestDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->Path() + QStringLiteral("xdg")));
    }
    void cleanup() { m_dir.reset(); }

    // Enter in the in-place editor ends the edit; it neither opens nor starts the entry, and the
    // other selected entries stay selected.
    void enterInTheEditorOnlyEndsTheEdit()
    {
        TAppFixture app;
        const QString prog = m_dir->MakeFile(QStringLiteral("prog"), "#!/bin/sh\n");
        QFile::setPermissions(prog, QFile::permissions(prog) | QFile::ExeOwner);
        m_dir->MakeFile(QStringLiteral("z.txt"), "z");
        Pane(0).GetFileList(m_dir->Path(), QStringLiteral("*.*"));
        TPaneView *list = PaneList(0);
        QVERIFY(FocusOn(list));
        Select(list, {QStringLiteral("prog"), QStringLiteral("z.txt")});
        QTest::keyClick(list, Qt::Key_F2);
        QPointer<QLineEdit> editor = list->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(list->SelCount(), 2);
        editor->setText(QStringLiteral("other"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!editor || !editor->isVisible());
        QVERIFY(app.shell.calls.isEmpty());
        QCOMPARE(PanePathBox(0)->text(), m_dir->Path());
    }

    // A path typed but not confirmed is not the pane's folder: Delete acts on the listed
    // folder, and the box shows that folder again when the user leaves it.
    void commandsUseTheListedFolderNotTypedText()
    {
        TAppFixture app;
        const QString shown = m_dir->MakeDir(QStringLiteral("shown"));
        const QString other = m_dir->MakeDir(QStringLiteral("other"));
        m_dir->MakeFile(QStringLiteral("shown/x.txt"), "listed");
        m_dir->MakeFile(QStringLiteral("other/x.txt"), "never shown");
        Pane(0).GetFileList(shown, QStringLiteral("*.*"));
        TPaneView *list = PaneList(0);
        QVERIFY(FocusOn(PanePathBox(0)));
        PanePathBox(0)->setText(other);
        QVERIFY(FocusOn(list));
        QCOMPARE(PanePathBox(0)->text(), shown);
        Select(list, {QStringLiteral("x.txt")});
        PanePathBox(0)->setText(other); // as a program could leave it
        app.dialogs.messageAnswers = {Mb::IdYes};
        QTest::keyClick(list, Qt::Key_Delete);
        QTRY_COMPARE(RunningFileJobs(), 0);
        QVERIFY(QFile::exists(other + QStringLiteral("x.txt")));
        QVERIFY(!QFile::exists(shown + QStringLiteral("x.txt")));
    }

    // Refreshing a folder that was removed while shown drops its rows.
    void refreshOfAVanishedFolderEmptiesThePane()
    {
        TAppFixture app;
        const QString gone = m_dir->MakeDir(QStringLiteral("gone"));
        m_dir->MakeFile(QStringLiteral("gone/f.txt"), "f");
        Pane(1).GetFileList(gone, QStringLiteral("*.*"));
        QVERIFY(Row(PaneList(1), QStringLiteral("f.txt")) >= 0);
        QVERIFY(QDir(gone).removeRecursively());
        QVERIFY(FocusOn(PaneList(1)));
        Find<QToolButton>("RefreshBtn")->click();
        QCOMPARE(PaneList(1)->Count(), 0);
        QCOMPARE(PanePathBox(1)->text(), gone);
    }

    // The delete question never names the parent entry; with only it selected nothing is asked.
    void deleteQuestionLeavesOutTheParentEntry()
    {
        TAppFixture app;
        const QString sub = m_dir->MakeDir(QStringLiteral("sub"));
        m_dir->MakeFile(QStringLiteral("sub/a.txt"), "a");
        Pane(0).GetFileList(sub, QStringLiteral("*.*"));
        TPaneView *list = PaneList(0);
        QVERIFY(FocusOn(list));
        Select(list, {QStringLiteral("[..]"), QStringLiteral("a.txt")});
        app.dialogs.messageAnswers = {Mb::IdNo};
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(app.dialogs.Messages(),
                 QStringList{QStringLiteral("удаляемые файлы:\r\ra.txt\r")});
        Select(list, {QStringLiteral("[..]")});
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(QFile::exists(sub + QStringLiteral("a.txt")));
    }

    // After the attribute window, the column shows what the file system holds: a dot-file stays
    // hidden whatever the box said.
    void attributeColumnShowsWhatIsThere()
    {
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral(".dot"), "d");
        Pane(0).GetFileList(m_dir->Path(), QStringLiteral("*.*"));
        TPaneView *list = PaneList(0);
        QVERIFY(FocusOn(list));
        Select(list, {QStringLiteral(".dot")});
        const int row = Row(list, QStringLiteral(".dot"));
        QVERIFY(list->Model()->Entry(row).SubText(3).contains(QLatin1Char('H')));
        bool answered = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(AttribFrm->isVisible());
            AttribFrm->CheckBox2->setChecked(false); // untick H
            AttribFrm->SpeedButton1->click();
            answered = true;
        });
        Find<QToolButton>("AttrBtn")->click();
        QVERIFY(answered);
        QCOMPARE(list->Model()->Entry(row).SubText(3),
                 AttrLetters(ReadEntryAttributes(m_dir->File(QStringLiteral(".dot")))));
        QVERIFY(list->Model()->Entry(row).SubText(3).contains(QLatin1Char('H')));
    }

    // A folder whose name holds a line break or a tab is not remembered, and the user is told.
    void historyRefusesLineBreaksAndTabs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("line feed") << "two\nlines";
        QTest::newRow("carriage return") << "two\rlines";
        QTest::newRow("tab") << "tab\there";
    }
    void historyRefusesLineBreaksAndTabs()
    {
        QFETCH(QString, name);
        TAppFixture app;
        const QString folder = m_dir->MakeDir(name);
        Pane(0).GetFileList(folder, QStringLiteral("*.*"));
        Pane(0).RemBtn()->click();
        QVERIFY(Find<TPathHistory>()->HistPaths().isEmpty());
        QVERIFY(!QFile::exists(app.programDir.File(QStringLiteral("HistList.lst"))));
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(app.dialogs.shown.front().text.endsWith(folder));
    }

    // Drive captions that do not fit end in "…", "&" is shown as itself, and every button has
    // a hint naming its mount point.
    void driveButtonsShowWhatTheyAre()
    {
        SetDriveSource([] {
            std::vector<TDrive> drives(3);
            drives[0] = {
                QStringLiteral("/"), QStringLiteral("/"), dkFixed, "/dev/sda1", "ext4", "/"};
            drives[1] = {QStringLiteral("/media/a very long label/"),
                         QStringLiteral("a very long label"),
                         dkOther,
                         "/dev/sdb1",
                         "vfat",
                         "/media/a very long label/"};
            drives[2] = {QStringLiteral("/mnt/&/"),
                         QStringLiteral("&"),
                         dkOther,
                         "/dev/sdc1",
                         "vfat",
                         "/mnt/&/"};
            return drives;
        });
        TAppFixture app;
        const QList<QToolButton *> &buttons = Pane(0).DriveBtns();
        QCOMPARE(buttons.size(), 3);
        QVERIFY(buttons[1]->text().endsWith(QStringLiteral("…")));
        QVERIFY(QStringLiteral("a very long label").startsWith(buttons[1]->text().chopped(1)));
        QCOMPARE(buttons[2]->text(), QStringLiteral("&&"));
        for (const QToolButton *b : buttons)
            QVERIFY(b->toolTip().contains(Pane(0).DriveBar().DriveOf(b)->mountPoint));
        SetDriveSource(nullptr);
    }

    // The pane that has the focus draws its selection in the highlight colour, the other in a
    // quieter one, so the user sees where the commands go.
    void focusedPaneIsTheOneHighlighted()
    {
        TAppFixture app;
        const QColor highlight =
            QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        QVERIFY(FocusOn(PaneList(0)));
        QCOMPARE(PaneList(0)->palette().color(QPalette::Active, QPalette::Highlight), highlight);
        QVERIFY(PaneList(1)->palette().color(QPalette::Active, QPalette::Highlight) != highlight);
        QVERIFY(FocusOn(PaneList(1)));
        QCOMPARE(PaneList(1)->palette().color(QPalette::Active, QPalette::Highlight), highlight);
        QVERIFY(PaneList(0)->palette().color(QPalette::Active, QPalette::Highlight) != highlight);
    }

    // A window placed larger than its screen, or off it, comes back wholly onto it when shown.
    void windowStaysOnTheScreen()
    {
        TAppFixture app;
        const QRect area = MainForm->screen()->availableGeometry();
        MainForm->hide();
        MainForm->setGeometry(area.right() - 10, area.bottom() - 10, area.width() * 2,
                              area.height() * 2);
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        QVERIFY(area.contains(MainForm->frameGeometry()));
    }

    // The columns start wide enough for a size under a terabyte, a whole date and their titles.
    void columnsFitTheirUsualTexts()
    {
        TAppFixture app;
        const QDateTime when(QDate(2026, 12, 28), QTime(23, 58, 58));
        m_dir->MakeFile(QStringLiteral("big"), QByteArray(), when);
        Pane(1).GetFileList(m_dir->Path(), QStringLiteral("*.*"));
        TPaneView *list = PaneList(1);
        const int row = Row(list, QStringLiteral("big"));
        const QFontMetrics fm(list->font());
        const auto fits = [&](int column, const QString &text) {
            return fm.horizontalAdvance(text) < list->header()->sectionSize(column);
        };
        QVERIFY(fits(1, QStringLiteral("999999999 KB")));
        QVERIFY(fits(3, list->Model()->Entry(row).SubText(2)));
        QVERIFY(fits(4, QStringLiteral("Attributes")));
    }
    // A folder that cannot be listed, opened from the path box or with Enter on its entry, says
    // why in a box; the pane keeps the folder and the rows it showed.
    void anUnlistableFolderSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("no read permission, path box") << "closed" << false;
        QTest::newRow("no read permission, Enter") << "closed" << true;
        QTest::newRow("longer than PATH_MAX, path box") << "deep" << false;
        QTest::newRow("longer than PATH_MAX, Enter") << "deep" << true;
    }
    void anUnlistableFolderSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(bool, byEnter);
        const QString shown = m_dir->MakeDir(QStringLiteral("shown"));
        m_dir->MakeFile(QStringLiteral("shown/kept.txt"), "k");
        QString target, parent = m_dir->Path(), expected;
        if (kind == QLatin1String("closed")) {
            target = m_dir->Path() + QStringLiteral("closed/");
            m_dir->MakeDir(QStringLiteral("closed"));
            m_dir->MakeFile(QStringLiteral("closed/secret.txt"), "s");
            QVERIFY(chmod(QFile::encodeName(target).constData(), 0) == 0);
            expected = QStringLiteral("Не удалось прочитать папку ") + target.chopped(1);
        } else {
            target = MakeTooDeep(m_dir->Path(), QString(200, QLatin1Char('d')), parent);
            QVERIFY(!target.isEmpty());
            expected = QStringLiteral("Путь слишком длинный: ") + target.chopped(1);
        }
        const auto reopen = qScopeGuard([&] {
            if (kind == QLatin1String("closed")) {
                chmod(QFile::encodeName(target).constData(), 0755);
                return;
            }
            const int fd = open(QFile::encodeName(m_dir->Path()).constData(), O_RDONLY);
            RemoveTreeAt(fd, QByteArray(200, 'd').constData());
            close(fd);
        });
        TAppFixture app;
        TPaneView *list = PaneList(0);
        if (byEnter) {
            QVERIFY(ShowAndSelect(list, parent, {target.section(QLatin1Char('/'), -2, -2)}));
        } else {
            QVERIFY(ShowAndSelect(list, shown, {QStringLiteral("kept.txt")}));
        }
        const QString before = Pane(0).Folder();
        const QStringList rows = Captions(list);
        {
            TNoReadOverride asUser;
            QVERIFY(asUser.IsValid());
            if (byEnter) {
                QTest::keyClick(list, Qt::Key_Return);
            } else {
                QVERIFY(FocusOn(PanePathBox(0)));
                PanePathBox(0)->setText(target);
                QTest::keyClick(PanePathBox(0), Qt::Key_Return);
            }
        }
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY2(app.dialogs.Errors().first().startsWith(expected),
                 qPrintable(app.dialogs.Errors().first()));
        QCOMPARE(Pane(0).Folder(), before);
        QCOMPARE(Captions(list), rows);
    }
};

QTEST_MAIN(TestPaneFaults)
#include "tst_gui_panefaults.moc"
