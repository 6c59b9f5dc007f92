/*
 * Drives file commands of the real main window through its buttons, menu actions and keys, then
 * checks three things against each other: the dialogs that came up, the rows of the pane and the
 * files on disk. The usual course is to start the window, make files under m_tree, list and mark
 * them with ShowAndSelect, queue the answers to the coming dialogs, and only then fire the
 * command. Delete and copy go on as background jobs, so those tests wait for RunningFileJobs() to
 * reach 0 before they look; menu rename, new folder and attributes are done when the trigger
 * returns. The folder tree and the trash are set up anew for every data row.
 */
#include "CoreSupport.h"
#include "ModalScript.h"
#include "TestSupport.h"
#include "Undeletable.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "components/TJobWindow.h"
#include "components/TOpenFolder.h"
#include "fileops/TAttribFrm.h"
#include "panes/PaneTexts.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Attributes.h"
#include "platform/Errors.h"
#include "platform/NativeName.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link gives its own mode and not that of its target. A path that cannot
// be read gives 0, since the structure starts zeroed. The result holds the file type bits too, so
// callers mask it, with 07777 for the permissions or 0222 for the write bits.
mode_t ModeOf(const QString &path)
{
    // The keyword struct is needed because stat is also the name of a function; the empty braces
    // zero all fields.
    struct stat st
    {
    };
    lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

using CoreSupport::ReadAll;
} // namespace

// Qt Test runs init() and cleanup() around every data row, not once per function, so files, trash
// and paths never carry over from one row to the next. The _data functions run before init(), so
// they cannot use m_dir, m_tree or m_trash; rows that need such a path hold a marker or a relative
// name instead.
class TestFileOps : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDir> m_dir;
    QString m_tree;  // the folder the panes list, ending in "/"
    QString m_trash; // the test's home trash

    // Turns the "right" column of the data tables into a pane: index 0 is the left list, 1 the
    // right one. The lists belong to the window, so a TAppFixture has to exist first.
    TPaneView *ListOf(bool right) const { return right ? PaneList(1) : PaneList(0); }

private slots:
    void initTestCase() { InitTestApplication(); }

    // Sets the environment again on every run, which also undoes the change
    // withoutATrashTheEntryStays() makes to XDG_DATA_HOME. Path() is joined to "xdg" without a
    // separator and so has to end in "/", as m_tree does.
    void init()
    {
        m_dir = std::make_unique<TTestDir>();
        QVERIFY(m_dir->IsValid());
        m_tree = m_dir->MakeDir(QStringLiteral("tree"));
        // Never the user's trash: one on the test tree's file system.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->Path() + QStringLiteral("xdg")));
        // The trash is named here but not created. deleteAnsweredNoChangesNothing() depends on
        // that: it checks that a refused delete does not even make the folder.
        m_trash = m_dir->Path() + QStringLiteral("xdg/Trash/");
    }
    // Runs after a failed check too, which is why permissions are put back here and not at the end
    // of the tests that change them. Only folders need it: removing an entry takes write
    // permission on the folder that holds it, not on the entry. QDir::Hidden brings in folders
    // whose names begin with a dot.
    void cleanup()
    {
        // Read-only folders would keep the temporary tree from being removed.
        QDirIterator it(m_dir->Path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            chmod(QFile::encodeName(it.next()).constData(), 0755);
        m_dir.reset();
    }

    // ---- delete ----------------------------------------------------------------------

    void deleteKeepsWhatCannotGo_data()
    {
        // The object name of the button or menu action to fire, or "key" for pressing Delete in
        // the list itself.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("right");
        QTest::newRow("button") << "DelBtn" << false;
        QTest::newRow("key left") << "key" << false;
        QTest::newRow("key right") << "key" << true;
        QTest::newRow("left menu") << "N4" << false;
        QTest::newRow("right menu") << "MenuItem16" << true;
    }
    // A delete that succeeds in part: of three marked entries the middle one cannot be removed.
    // The other two must still reach the trash, and the pane must agree with the disk afterwards
    // whichever way the command was given.
    void deleteKeepsWhatCannotGo()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, right);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/a.txt"), "alpha");
        TUndeletable stuck(m_tree, QStringLiteral("b"));
        QVERIFY(stuck.IsValid());
        m_dir->MakeFile(QStringLiteral("tree/c.txt"), "gamma");
        m_dir->MakeFile(QStringLiteral("tree/d.txt"));
        TPaneView *list = ListOf(right);
        QVERIFY(ShowAndSelect(
            list, m_tree, {QStringLiteral("a.txt"), QStringLiteral("b"), QStringLiteral("c.txt")}));
        // Five rows here: "[..]", a.txt, b, c.txt and d.txt. Two go, so three are expected after
        // the delete.
        const int before = list->Count();
        // One answer is enough: it is for the question. The second box only reports the failure
        // and has an OK button alone.
        app.dialogs.messageAnswers = {Mb::IdYes};

        if (trigger == QLatin1String("DelBtn"))
            Find<QToolButton>("DelBtn")->click();
        else if (trigger == QLatin1String("key"))
            QTest::keyClick(list, Qt::Key_Delete);
        else
            MainForm->findChild<QAction *>(trigger)->trigger();
        // The command returns while the job may still be running. This macro keeps the event loop
        // turning until the count is 0 or its time is up; a plain comparison would look at the
        // pane and the disk too early.
        QTRY_COMPARE(RunningFileJobs(), 0);

        QCOMPARE(app.dialogs.shown.size(), 2);
        const TShownDialog &question = app.dialogs.shown.front();
        QCOMPARE(question.caption, QStringLiteral("Подтверждаете удаление файлов?"));
        QCOMPARE(question.text, QStringLiteral("удаляемые файлы:\r\ra.txt\rb\rc.txt\r"));
        QCOMPARE(question.flags, int(Mb::YesNo));
        // The one that stayed is reported once, with the system's reason.
        const TShownDialog &failure = app.dialogs.shown.back();
        // The question lists bare names, while the failure box gives the full path, a dash and the
        // reason. The check stops at the dash, so the wording of the reason is left open.
        QCOMPARE(failure.flags, int(Mb::Ok));
        QVERIFY2(failure.text.startsWith(QStringLiteral("Не удалось удалить:\r\r") + stuck.Path() +
                                         QStringLiteral(" — ")),
                 qPrintable(failure.text));
        // The one that stayed is shown, not selected; the other two are gone without a listing.
        QCOMPARE(list->Count(), before - 2);
        QCOMPARE(Row(list, QStringLiteral("a.txt")), -1);
        QCOMPARE(Row(list, QStringLiteral("c.txt")), -1);
        QVERIFY(Row(list, QStringLiteral("b")) >= 0);
        QVERIFY(!list->IsSelected(Row(list, QStringLiteral("b"))));
        QVERIFY(Row(list, QStringLiteral("d.txt")) >= 0);
        QVERIFY(QFileInfo::exists(stuck.Path()));
        QVERIFY(!QFileInfo::exists(m_tree + QStringLiteral("a.txt")));
        // In the desktop's trash, each with the information to restore it.
        QCOMPARE(ReadAll(m_trash + QStringLiteral("files/a.txt")), QByteArray("alpha"));
        QCOMPARE(ReadAll(m_trash + QStringLiteral("files/c.txt")), QByteArray("gamma"));
        // A .trashinfo file has to hold the original path percent-encoded from its raw bytes, with
        // "/" left as it is. The line break at the end of the compared text makes sure the path
        // ends there; lines after it are not checked.
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("c.txt")}) {
            const QByteArray info =
                ReadAll(m_trash + QStringLiteral("info/") + name + QStringLiteral(".trashinfo"));
            QVERIFY(info.startsWith("[Trash Info]\nPath=" +
                                    QUrl::toPercentEncoding(QFile::encodeName(m_tree + name), "/") +
                                    "\n"));
        }
        // Two entries were trashed, so a third .trashinfo would be one left behind by the failed
        // attempt on "b".
        QCOMPARE(QDir(m_trash + QStringLiteral("info")).count(), 2u + 2u); // with "." and ".."
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    // Guards against a delete that remembers row numbers: after the sort, row 1 holds b.txt, so a
    // stale row would trash the wrong file.
    void deleteAfterAColumnClickTrashesTheSelectedEntry()
    {
        TAppFixture app;
        // The sizes are 5000, 1 and 2500 bytes, so ordering by size gives b, c, a. That differs
        // from the order by name and takes a.txt from the first place to the last.
        m_dir->MakeFile(QStringLiteral("tree/a.txt"), QByteArray(5000, 'a'));
        m_dir->MakeFile(QStringLiteral("tree/b.txt"), "b");
        m_dir->MakeFile(QStringLiteral("tree/c.txt"), QByteArray(2500, 'c'));
        TPaneView *list = PaneList(0);
        QVERIFY(ShowAndSelect(list, m_tree, {QStringLiteral("a.txt")}));
        // The cursor is put on the marked entry as well, so that the test can see both the
        // selection and the cursor move with it.
        list->setCurrentIndex(list->Model()->index(Row(list, QStringLiteral("a.txt")), 0));
        QCOMPARE(Captions(list), (QStringList{"[..]", "a.txt", "b.txt", "c.txt"}));
        // A click on "Size" moves the entry from row 1 to row 3; the selection goes with it.
        QHeaderView *header = list->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, 5));
        QCOMPARE(Captions(list), (QStringList{"[..]", "b.txt", "c.txt", "a.txt"}));
        // Row 0 stays with "[..]" whatever the sort order, so the largest of the three files ends
        // up on row 3.
        QCOMPARE(list->SelectedIndexes(), std::vector<int>{3});
        QCOMPARE(list->currentIndex().row(), 3);
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(app.dialogs.shown.front().text, QStringLiteral("удаляемые файлы:\r\ra.txt\r"));
        QVERIFY(!QFileInfo::exists(m_tree + QStringLiteral("a.txt")));
        QVERIFY(QFileInfo::exists(m_tree + QStringLiteral("b.txt")));
        QVERIFY(QFileInfo::exists(m_trash + QStringLiteral("files/a.txt")));
        QCOMPARE(Captions(list), (QStringList{"[..]", "b.txt", "c.txt"}));
    }

    // The caption alone cannot tell the parent entry from a real folder of that name, so opening
    // and deleting must go by the entry itself. If they went by the text, Return would lead
    // upwards and Delete would have nothing to do.
    void aFolderNamedLikeTheParentEntryIsAFolder()
    {
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/[..]/inside.txt"));
        // "!" comes before "[" in character order. Seeing this file last therefore shows that the
        // folder was placed ahead of it for being a folder, not because of its name.
        m_dir->MakeFile(QStringLiteral("tree/!x"));
        TPaneView *list = PaneList(0);
        // Nothing is selected by name here, since "[..]" fits two rows. The folder is picked by
        // its row number, 1, further down.
        QVERIFY(ShowAndSelect(list, m_tree, {}));
        QCOMPARE(Captions(list), (QStringList{"[..]", "[..]", "!x"}));
        QVERIFY(list->Model()->Entry(0).IsParent());
        QVERIFY(!list->Model()->Entry(1).IsParent());
        QVERIFY(!list->Model()->Entry(2).IsFolder());
        // Opening it enters it, not the folder above.
        list->SetSelected(1, true);
        list->setCurrentIndex(list->Model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(Pane(0).Folder(), m_tree + QStringLiteral("[..]/"));
        // The only file inside the folder is listed, which proves that the pane went down into it:
        // the folder above m_tree has no inside.txt.
        QCOMPARE(Captions(list), (QStringList{"[..]", "inside.txt"}));
        // Deleting it is asked and done like any other folder's.
        QVERIFY(ShowAndSelect(list, m_tree, {}));
        list->SetSelected(1, true);
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(app.dialogs.shown.front().text, QStringLiteral("удаляемые файлы:\r\r[..]\r"));
        QVERIFY(!QFileInfo::exists(m_tree + QStringLiteral("[..]")));
        QVERIFY(QFileInfo::exists(m_trash + QStringLiteral("files/[..]/inside.txt")));
        QCOMPARE(Captions(list), (QStringList{"[..]", "!x"}));
    }

    // File names on Linux are bytes and need not be valid UTF-8. Two names that look the same in
    // the pane must stay two files through listing, opening, deleting and changing attributes, so
    // this test compares bytes and not captions wherever it names an entry.
    void namesThatAreNotUtf8KeepTheirBytes()
    {
        TAppFixture app;
        const QByteArray tree = QFile::encodeName(m_tree);
        // Creates files with system calls because the names have to reach the disk byte for byte;
        // a trip through QString could change them.
        auto make = [&](const QByteArray &name, const QByteArray &content) {
            const int fd = ::open((tree + name).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, content.constData(), content.size()), ssize_t(content.size()));
            ::close(fd);
        };
        // The bytes FF and FE occur nowhere in valid UTF-8, so neither name can be decoded as it
        // stands.
        make("bad\xff.txt", "ff");
        make("bad\xfe.txt", "fe");
        // A valid name that the two above would turn into if their bytes were replaced.
        make("bad\xef\xbf\xbd.txt", "decoy");
        // The literal is split because a hexadecimal escape takes in every hexadecimal digit after
        // it: b, a and d are such digits, so "\xffbad" would be read as one number too large for a
        // char. In "bad\xff.txt" the dot ends the escape, and no split is needed.
        QVERIFY(::mkdir((tree + "dir\xff"
                                "bad")
                            .constData(),
                        0755) == 0);
        make("dir\xff"
             "bad/in.txt",
             "in");
        auto there = [&](const QByteArray &name) {
            struct stat st
            {
            };
            return ::lstat((tree + name).constData(), &st) == 0;
        };
        TPaneView *list = PaneList(0);
        // Finds a row by the bytes its caption stands for, or gives -1. A search by the displayed
        // text would not do: three of the rows show the same one.
        auto rowOf = [list](const QByteArray &name) {
            for (int row = 0; row < list->Count(); ++row)
                if (NativeName(list->Model()->Entry(row).caption) == name)
                    return row;
            return -1;
        };
        QVERIFY(ShowAndSelect(list, m_tree, {}));
        // The parent entry, the folder and the three files.
        QCOMPARE(list->Count(), 5);
        for (const QByteArray &name : {QByteArray("bad\xff.txt"), QByteArray("bad\xfe.txt"),
                                       QByteArray("bad\xef\xbf\xbd.txt")}) {
            const int row = rowOf(name);
            // Greater than 0 and not just found: row 0 is the parent entry and -1 means no such
            // row.
            QVERIFY2(row > 0, name.constData());
            // Shown alike, with the replacement character, yet three entries.
            QCOMPARE(list->Model()->data(list->Model()->index(row, 0), Qt::DisplayRole).toString(),
                     QStringLiteral("bad\uFFFD.txt"));
        }

        // The desktop takes only URLs of valid text: refused, nothing else opened.
        list->SetSelected(rowOf("bad\xfe.txt"), true);
        list->setCurrentIndex(list->Model()->index(rowOf("bad\xfe.txt"), 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(
            app.dialogs.shown.front().text.startsWith(QStringLiteral("Имя файла не в кодировке")));
        // No program was started, so the refusal came before the file was handed to the desktop.
        QVERIFY(app.shell.calls.isEmpty());
        // Emptied so that the count after the delete below covers the delete's own boxes only.
        app.dialogs.shown.clear();

        // A folder of such a name opens.
        QVERIFY(ShowAndSelect(list, m_tree, {}));
        list->SetSelected(rowOf("dir\xff"
                                "bad"),
                          true);
        list->setCurrentIndex(list->Model()->index(rowOf("dir\xff"
                                                         "bad"),
                                                   0));
        QTest::keyClick(list, Qt::Key_Return);
        // The pane's folder path must carry the raw byte as well; with a replacement character in
        // it, the listing of in.txt checked next could not succeed.
        QCOMPARE(NativeName(Pane(0).Folder()), tree + "dir\xff"
                                                      "bad/");
        QCOMPARE(Captions(list), (QStringList{"[..]", "in.txt"}));

        // Delete trashes the entry of those bytes and no other; the rows of the rest stay.
        QVERIFY(ShowAndSelect(list, m_tree, {}));
        list->SetSelected(rowOf("bad\xff.txt"), true);
        list->SetSelected(rowOf("dir\xff"
                                "bad"),
                          true);
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        // Only the question: a second box would mean that one of the two entries could not be
        // trashed.
        QCOMPARE(app.dialogs.shown.size(), 1);
        QVERIFY(!there("bad\xff.txt"));
        QVERIFY(!there("dir\xff"
                       "bad"));
        QVERIFY(there("bad\xfe.txt"));
        QVERIFY(there("bad\xef\xbf\xbd.txt"));
        QCOMPARE(list->Count(), 3);
        QVERIFY(rowOf("bad\xfe.txt") > 0);
        QVERIFY(rowOf("bad\xef\xbf\xbd.txt") > 0);
        const QByteArray trash = QFile::encodeName(m_trash);
        QCOMPARE(CoreSupport::ReadRaw(trash + "files/bad\xff.txt"), QByteArray("ff"));
        const QByteArray info = CoreSupport::ReadRaw(trash + "info/bad\xff.txt.trashinfo");
        // The byte FF is written as %FF. Had the name gone through its displayed form, the
        // replacement character would appear as %EF%BF%BD, and a restore would bring back another
        // name.
        QVERIFY2(info.contains("bad%FF.txt\n"), info.constData());

        // Attributes go to the file of those bytes.
        QVERIFY(ShowAndSelect(list, m_tree, {}));
        list->SetSelected(rowOf("bad\xfe.txt"), true);
        TModalScript script;
        // The step is queued before the button is clicked because the click does not return until
        // the attribute window has closed. The handler runs while the window is open; Ran() then
        // tells how many handlers had their turn.
        script.Then<TAttribFrm>([](TAttribFrm *w) {
            w->CheckBox1->setChecked(true);
            w->SpeedButton1->click();
        });
        Find<QToolButton>("AttrBtn")->click();
        QCOMPARE(script.Ran(), 1);
        struct stat st
        {
        };
        QVERIFY(::stat((tree + "bad\xfe.txt").constData(), &st) == 0);
        // Read-only takes the write permission from owner, group and others alike, so all three
        // bits of 0222 must be off. The file that looks the same keeps its owner's write bit.
        QCOMPARE(st.st_mode & 0222, mode_t(0));
        QVERIFY(::stat((tree + "bad\xef\xbf\xbd.txt").constData(), &st) == 0);
        QVERIFY(st.st_mode & 0200);
        QCOMPARE(list->Model()->Entry(rowOf("bad\xfe.txt")).SubText(3), QStringLiteral("R"));
    }

    // The pane is left with what could not be trashed and what was not marked, and 900 files must
    // arrive without loss.
    void aLargeSelectionIsTrashedWholeButWhatCannotGo()
    {
        // Enough entries that the trashing is shared by several threads.
        TAppFixture app;
        QStringList names;
        for (int i = 0; i < 900; ++i) {
            // Padded to three digits, f000 to f899, so that order by name is also order by number.
            // Each file holds its own name, which lets the check at the end notice content that
            // landed under another name.
            names << QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            m_dir->MakeFile(QStringLiteral("tree/") + names.back(), names.back().toUtf8());
        }
        // The name falls among the f450 files, so the failure happens in the middle of the
        // selection and not at one of its ends.
        TUndeletable stuck(m_tree, QStringLiteral("f450.stuck"));
        QVERIFY(stuck.IsValid());
        names << QStringLiteral("f450.stuck");
        m_dir->MakeFile(QStringLiteral("tree/zz.keep"));
        TPaneView *list = PaneList(0);
        QVERIFY(ShowAndSelect(list, m_tree, names));
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(app.dialogs.shown.size(), 2);
        QVERIFY(app.dialogs.shown.back().text.startsWith(QStringLiteral("Не удалось удалить:\r\r") +
                                                         stuck.Path() + QStringLiteral(" — ")));
        // Two carriage returns follow the heading and one ends the line of the failed entry. Every
        // further failure would add another, so 3 means exactly one entry was reported.
        QCOMPARE(app.dialogs.shown.back().text.count(QLatin1Char('\r')), 3);
        QCOMPARE(Captions(list), (QStringList{"[..]", "f450.stuck", "zz.keep"}));
        QCOMPARE(list->SelCount(), 0);
        QCOMPARE(QDir(m_trash + QStringLiteral("files")).entryList(QDir::Files).size(), 900);
        for (const QString &name : {QStringLiteral("f000.txt"), QStringLiteral("f899.txt")})
            QCOMPARE(ReadAll(m_trash + QStringLiteral("files/") + name), name.toUtf8());
    }

    // Scattered marks make many separate runs of rows to remove, the hard case for keeping the
    // remaining rows, the marks and the cursor in step. The expected pane is worked out from the
    // list of names taken before the delete, not from row numbers, which shift as rows go.
    void aDeleteOfManyMarksLeavesTheRestAsItWas()
    {
        // Marks made with Insert, one row each, some next to each other and one that cannot go;
        // the cursor on a mark; a mark put on another entry while the delete runs.
        TAppFixture app;
        QStringList names;
        for (int i = 0; i < 600; ++i) {
            names << QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
            m_dir->MakeFile(QStringLiteral("tree/") + names.back());
        }
        TUndeletable stuck(m_tree, QStringLiteral("f0300.stuck"));
        QVERIFY(stuck.IsValid());
        m_dir->MakeFile(QStringLiteral("tree/zz.keep"));
        TPaneView *list = PaneList(0);
        QVERIFY(ShowAndSelect(list, m_tree, {}));
        const QStringList before = Captions(list);
        // The parent entry, 600 files, the stuck one and zz.keep.
        QCOMPARE(before.size(), 603);
        // Rows 1-3 marked, 4 not, then every other one up to the stuck entry and past it.
        QTest::keyClick(list, Qt::Key_Down);
        QStringList marked;
        // Insert marks the row under the cursor and steps down, while Down only steps, so the
        // cursor stays on the loop's row throughout. Marked are rows 1, 2, 3 and then 5, 7 and so
        // on to 419: 3 + 208 = 211 entries.
        for (int row = 1; row <= 420; ++row) {
            if (row <= 3 || row % 2 == 1) {
                QTest::keyClick(list, Qt::Key_Insert);
                marked << before[row];
            } else {
                QTest::keyClick(list, Qt::Key_Down);
            }
        }
        // The stuck entry sorts just before f0300.txt and lands on row 301, an odd one, so it gets
        // a mark. The check keeps this true if the numbers above are ever changed.
        QVERIFY(marked.contains(QStringLiteral("f0300.stuck")));
        QCOMPARE(list->SelCount(), marked.size());
        // The cursor on a mark whose next entry is not marked.
        int cursor = 200;
        while (!list->IsSelected(cursor) || list->IsSelected(cursor + 1))
            ++cursor;
        // Goes through the selection model with NoUpdate because moving the cursor by the view's
        // own setCurrentIndex could change the selection, and with it the marks just made.
        list->selectionModel()->setCurrentIndex(list->Model()->index(cursor, 0),
                                                QItemSelectionModel::NoUpdate);
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        // Makes sure the job is still under way; otherwise the next line would mark an entry after
        // the delete and test nothing.
        QVERIFY(RunningFileJobs() > 0);
        list->SetSelected(Row(list, QStringLiteral("zz.keep")), true);
        QTRY_COMPARE(RunningFileJobs(), 0);

        // Takes away the 210 entries that could be trashed and leaves 393. The stuck entry stays
        // in the expected list though it was marked.
        QStringList left = before;
        for (const QString &name : marked)
            if (name != QStringLiteral("f0300.stuck"))
                left.removeOne(name);
        QCOMPARE(Captions(list), left);
        // Only the mark made meanwhile is left; the cursor is on the entry after the one it was on.
        QCOMPARE(list->SelectedIndexes(),
                 std::vector<int>{int(left.indexOf(QStringLiteral("zz.keep")))});
        // The stuck entry has lost its mark, while the one put on zz.keep during the job is kept:
        // finishing a delete may clear only the marks that it was started with.
        QVERIFY(list->HasMarks());
        QCOMPARE(list->Caption(list->currentIndex().row()), before[cursor + 1]);
        QCOMPARE(app.dialogs.shown.size(), 2);
        QCOMPARE(QDir(m_trash + QStringLiteral("files")).entryList(QDir::Files).size(),
                 marked.size() - 1);
    }

    // No job is expected here, so there is nothing to wait for: the checks come straight after the
    // click, and the answer No must leave pane, file and trash folder untouched.
    void deleteAnsweredNoChangesNothing()
    {
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/a.txt"));
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {QStringLiteral("a.txt")}));
        const QStringList before = Captions(PaneList(0));
        app.dialogs.messageAnswers = {Mb::IdNo};
        Find<QToolButton>("DelBtn")->click();
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(Captions(PaneList(0)), before);
        QVERIFY(QFileInfo::exists(m_tree + QStringLiteral("a.txt")));
        QVERIFY(!QFileInfo::exists(m_trash));
    }

    void deleteWithoutSelectionAsksNothing()
    {
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/a.txt"));
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {}));
        Find<QToolButton>("DelBtn")->click();
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // A read-only file needs its attributes cleared on the way to the trash. The trashed copy must
    // be writable by its owner and have no stored attribute bits left, while its content is
    // unchanged.
    void readOnlySystemFileIsClearedThenTrashed()
    {
        TAppFixture app;
        const QString file = m_dir->MakeFile(QStringLiteral("tree/ro.txt"), "r");
        // 0x24 is archive (0x20) plus system (0x04). The R that the column shows next to A and S
        // comes from the file mode 0444 set on the next line, not from this value.
        QVERIFY(WriteDosAttrib(file, 0x24));
        QVERIFY(chmod(QFile::encodeName(file).constData(), 0444) == 0);
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {QStringLiteral("ro.txt")}));
        QCOMPARE(PaneList(0)->Model()->Entry(Row(PaneList(0), QStringLiteral("ro.txt"))).SubText(3),
                 QStringLiteral("ASR"));
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(Row(PaneList(0), QStringLiteral("ro.txt")), -1);
        const QString trashed = m_trash + QStringLiteral("files/ro.txt");
        QCOMPARE(ReadAll(trashed), QByteArray("r"));
        QVERIFY(ModeOf(trashed) & S_IWUSR);
        // Starts at a value other than 0, so the 0 expected below can only have come from the
        // call.
        unsigned stored = 0xff;
        QVERIFY(ReadDosAttrib(trashed, stored));
        QCOMPARE(stored, 0u);
    }

    // The pane shows R for the link because its target is read-only. Clearing that before
    // trashing, as is done for a plain file, would follow the link and change a file nobody asked
    // to delete.
    void aLinkGoesWithoutTouchingItsTarget()
    {
        TAppFixture app;
        const QString target = m_dir->MakeFile(QStringLiteral("target.txt"), "t");
        QVERIFY(chmod(QFile::encodeName(target).constData(), 0444) == 0);
        QVERIFY(QFile::link(target, m_tree + QStringLiteral("link")));
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {QStringLiteral("link")}));
        QVERIFY(PaneList(0)
                    ->Model()
                    ->Entry(Row(PaneList(0), QStringLiteral("link")))
                    .SubText(3)
                    .contains(QLatin1Char('R')));
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(Row(PaneList(0), QStringLiteral("link")), -1);
        // The link itself was moved, not a copy of what it points to.
        QVERIFY(QFileInfo(m_trash + QStringLiteral("files/link")).isSymLink());
        QCOMPARE(ModeOf(target) & 07777, mode_t(0444));
    }

    // The parent entry is marked together with a file. Were it taken as a path, the delete would
    // reach the folder above, so keep.txt there and the listed folder itself are checked as well.
    void parentEntryIsNeverDeleted()
    {
        TAppFixture app;
        const QString sub = m_dir->MakeDir(QStringLiteral("tree/sub"));
        m_dir->MakeFile(QStringLiteral("tree/sub/x.txt"));
        m_dir->MakeFile(QStringLiteral("tree/keep.txt"));
        QVERIFY(ShowAndSelect(PaneList(0), sub, {QStringLiteral("[..]"), QStringLiteral("x.txt")}));
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(Captions(PaneList(0)), QStringList{QStringLiteral("[..]")});
        QVERIFY(!PaneList(0)->IsSelected(0));
        QVERIFY(QFileInfo::exists(m_tree + QStringLiteral("keep.txt")));
        QVERIFY(QFileInfo(sub).isDir());
        QVERIFY(QFileInfo::exists(m_trash + QStringLiteral("files/x.txt")));
        // x.txt plus "." and "..": nothing else was trashed.
        QCOMPARE(QDir(m_trash + QStringLiteral("files")).count(), 3u);
    }

    // With no usable trash a delete must fail and not fall back to removing the files for good.
    void withoutATrashTheEntryStays()
    {
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("plain"));
        // "plain" is a regular file, so no folder can be created below it, not even by root, and
        // the trash cannot be set up. The next init() points the variable back to a usable place.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->Path() + QStringLiteral("plain/xdg")));
        m_dir->MakeFile(QStringLiteral("tree/a.txt"), "kept");
        m_dir->MakeFile(QStringLiteral("tree/b.txt"), "kept");
        QVERIFY(
            ShowAndSelect(PaneList(0), m_tree, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        app.dialogs.messageAnswers = {Mb::IdYes};
        Find<QToolButton>("DelBtn")->click();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(Captions(PaneList(0)),
                 (QStringList{QStringLiteral("[..]"), QStringLiteral("a.txt"),
                              QStringLiteral("b.txt")}));
        // Entries that could not be deleted lose their marks here too, just as when only one of
        // several fails.
        QCOMPARE(PaneList(0)->SelCount(), 0);
        QCOMPARE(ReadAll(m_tree + QStringLiteral("a.txt")), QByteArray("kept"));
        QCOMPARE(ReadAll(m_tree + QStringLiteral("b.txt")), QByteArray("kept"));
    }

    // ---- attributes ------------------------------------------------------------------

    void attributeWindowLayout_data()
    {
        QTest::addColumn<QString>("name");
        // A size of 0 by 0 counts as empty, and the test then compares the position alone.
        QTest::addColumn<QRect>("geometry"); // an empty size: only the place is fixed
        QTest::addColumn<QString>("text");
        QTest::newRow("Label1") << "Label1" << QRect(6, 8, 0, 0) << "Файл:";
        QTest::newRow("Label2") << "Label2" << QRect(41, 8, 138, 13) << "None";
        // From top to bottom the boxes are 1, 4, 2, 3, set 19 pixels apart from 31 to 88. The
        // number does not follow the place: 1 is read-only, 2 hidden, 3 system and 4 archive,
        // which the attribute tests below rely on when they tick boxes.
        QTest::newRow("CheckBox1") << "CheckBox1" << QRect(9, 31, 0, 0) << "Только чтение";
        QTest::newRow("CheckBox4") << "CheckBox4" << QRect(9, 50, 0, 0) << "Архив";
        QTest::newRow("CheckBox2") << "CheckBox2" << QRect(9, 69, 0, 0) << "Скрытый";
        QTest::newRow("CheckBox3") << "CheckBox3" << QRect(9, 88, 0, 0) << "Системный";
        QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(4, 120, 77, 23) << "Применить";
        QTest::newRow("SpeedButton2") << "SpeedButton2" << QRect(100, 120, 77, 23) << "Отмена";
    }
    // Reads the window without opening it, as it already exists once the application has started.
    // The row's name doubles as the object name of the widget to look up.
    void attributeWindowLayout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        TAppFixture app;
        QCOMPARE(AttribFrm->windowTitle(), QStringLiteral("Аттрибуты"));
        QCOMPARE(AttribFrm->size(), QSize(181, 146));
        QCOMPARE(AttribFrm->pos(), QPoint(426, 218));
        QVERIFY(!(AttribFrm->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(AttribFrm->Label2->font().bold());
        // It shows an entry's name, which may read as markup.
        QCOMPARE(AttribFrm->Label2->textFormat(), Qt::PlainText);
        QWidget *w = AttribFrm->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->pos(), geometry.topLeft());
        if (!geometry.size().isEmpty())
            QCOMPARE(w->size(), geometry.size());
        // Read as a property because the widget may be a label, a check box or a button, which
        // share no base class with a text() method.
        QCOMPARE(w->property("text").toString(), text);
        // Compares the middle of the bevel, so its height may differ as long as its centre stays
        // at 113, between the last check box and the buttons.
        QCOMPARE(AttribFrm->Bevel1->y() + AttribFrm->Bevel1->height() / 2, 113);
    }

    // Follows the attributes all the way round: from the file to the pane's column, to the ticks
    // in the window, back to the file and into the column again. Read-only lives in the file mode
    // and the rest in a stored value, so both places are checked.
    void attributesTickedFromTheColumnAndWritten()
    {
        TAppFixture app;
        const QString file = m_dir->MakeFile(QStringLiteral("tree/f.txt"));
        QVERIFY(WriteDosAttrib(file, 0x20));
        QVERIFY(chmod(QFile::encodeName(file).constData(), 0444) == 0);
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {QStringLiteral("f.txt")}));
        const int row = Row(PaneList(0), QStringLiteral("f.txt"));
        QCOMPARE(PaneList(0)->Model()->Entry(row).SubText(3), QStringLiteral("AR"));

        TModalScript script;
        QString label;
        QList<bool> ticks;
        script.Then<TAttribFrm>([&](TAttribFrm *w) {
            label = w->Label2->text();
            // The ticks are noted before anything is changed, as they must show what the window
            // was opened with.
            ticks = {w->CheckBox1->isChecked(), w->CheckBox2->isChecked(),
                     w->CheckBox3->isChecked(), w->CheckBox4->isChecked()};
            w->CheckBox2->setChecked(true);
            w->SpeedButton1->click();
        });
        Find<QToolButton>("AttrBtn")->click();
        QCOMPARE(script.Ran(), 1);
        QCOMPARE(label, QStringLiteral("f.txt"));
        // Read-only and archive ticked, hidden and system not.
        QCOMPARE(ticks, (QList<bool>{true, false, false, true}));
        QCOMPARE(AttribFrm->TargetPath, file);
        // The row was updated in place when the change was applied; the pane has not been listed
        // again yet.
        QCOMPARE(PaneList(0)->Model()->Entry(row).SubText(3), QStringLiteral("AHR"));
        QVERIFY(app.dialogs.shown.isEmpty());
        QCOMPARE(ModeOf(file) & 0222, mode_t(0));
        unsigned stored = 0;
        QVERIFY(ReadDosAttrib(file, stored));
        // Archive 0x20 plus hidden 0x02. Read-only is not part of the stored value, although the
        // column shows it.
        QCOMPARE(stored, 0x22u);
        // A fresh listing reads the same bits back from the file.
        Pane(0).GetFileList(m_tree, QStringLiteral("*.*"));
        QCOMPARE(PaneList(0)->Model()->Entry(Row(PaneList(0), QStringLiteral("f.txt"))).SubText(3),
                 QStringLiteral("AHR"));
    }

    void attributesOfTwoEntriesCancelTheFirst_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("right");
        QTest::newRow("button") << "AttrBtn" << false;
        QTest::newRow("left menu") << "AttribChange" << false;
        QTest::newRow("right menu") << "MenuItem13" << true;
    }
    // The window comes up once for each selected entry. Cancelling it skips that entry alone:
    // one.txt stays as it was, and the window still opens for two.txt.
    void attributesOfTwoEntriesCancelTheFirst()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, right);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/one.txt"));
        m_dir->MakeFile(QStringLiteral("tree/two.txt"));
        TPaneView *list = ListOf(right);
        QVERIFY(
            ShowAndSelect(list, m_tree, {QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
        TModalScript script;
        QStringList labels;
        // A tick is set and then cancelled, so the test can tell a cancel that drops the change
        // from one that applies it.
        script.Then<TAttribFrm>([&](TAttribFrm *w) {
            labels.append(w->Label2->text());
            w->CheckBox4->setChecked(true);
            w->SpeedButton2->click();
        });
        script.Then<TAttribFrm>([&](TAttribFrm *w) {
            labels.append(w->Label2->text());
            w->CheckBox3->setChecked(true);
            w->CheckBox4->setChecked(true);
            w->SpeedButton1->click();
        });
        if (trigger == QLatin1String("AttrBtn"))
            Find<QToolButton>("AttrBtn")->click();
        else
            MainForm->findChild<QAction *>(trigger)->trigger();
        // Two runs prove that the first cancel did not end the series.
        QCOMPARE(script.Ran(), 2);
        QCOMPARE(labels, (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
        QCOMPARE(list->Model()->Entry(Row(list, QStringLiteral("one.txt"))).SubText(3), QString());
        QCOMPARE(list->Model()->Entry(Row(list, QStringLiteral("two.txt"))).SubText(3),
                 QStringLiteral("AS"));
        QCOMPARE(ReadEntryAttributes(m_tree + QStringLiteral("one.txt")), 0u);
        QCOMPARE(ReadEntryAttributes(m_tree + QStringLiteral("two.txt")),
                 unsigned(faArchive | faSystem));
    }

    // The file is removed behind the pane's back after it was listed, so the row is still there
    // while the change must fail. The user is told once, and the column must not show an attribute
    // that was never written.
    void attributesThatCannotBeSetSaySo()
    {
        TAppFixture app;
        const QString file = m_dir->MakeFile(QStringLiteral("tree/gone.txt"));
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {QStringLiteral("gone.txt")}));
        QVERIFY(QFile::remove(file));
        TModalScript script;
        script.Then<TAttribFrm>([&](TAttribFrm *w) {
            w->CheckBox1->setChecked(true);
            w->SpeedButton1->click();
        });
        Find<QToolButton>("AttrBtn")->click();
        QCOMPARE(script.Ran(), 1);
        QCOMPARE(app.dialogs.shown.size(), 1);
        const TShownDialog &box = app.dialogs.shown.front();
        QCOMPARE(box.kind, TShownDialog::Message);
        QCOMPARE(box.text, QStringLiteral("Не удалось изменить атрибуты файла\r") + file);
        QCOMPARE(box.caption, QStringLiteral("Tavrix"));
        QCOMPARE(box.flags, int(Mb::Ok));
        QCOMPARE(
            PaneList(0)->Model()->Entry(Row(PaneList(0), QStringLiteral("gone.txt"))).SubText(3),
            QString());
    }

    // Closing the window by its frame must count as a cancel: the ticked archive box reaches
    // neither the column nor the file.
    void attributeWindowCloseBoxIsCancel()
    {
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/f.txt"));
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {QStringLiteral("f.txt")}));
        TModalScript script;
        script.Then<TAttribFrm>([&](TAttribFrm *w) {
            w->CheckBox4->setChecked(true);
            w->close();
        });
        Find<QToolButton>("AttrBtn")->click();
        QCOMPARE(script.Ran(), 1);
        QCOMPARE(AttribFrm->result(), 2);
        QCOMPARE(PaneList(0)->Model()->Entry(Row(PaneList(0), QStringLiteral("f.txt"))).SubText(3),
                 QString());
        QCOMPARE(ReadEntryAttributes(m_tree + QStringLiteral("f.txt")), 0u);
    }

    // ---- rename ----------------------------------------------------------------------

    void renameLeftAndRight_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("initial");
        QTest::newRow("left offers the old name") << false << "old.txt";
        QTest::newRow("right opens empty") << true << "";
    }
    // The two panes differ on purpose in what the input box offers, and the data pins that down.
    // The rename itself works the same way: only the first marked entry gets the new name, and its
    // row keeps its place and its other columns.
    void renameLeftAndRight()
    {
        QFETCH(bool, right);
        QFETCH(QString, initial);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/old.txt"), "o");
        m_dir->MakeFile(QStringLiteral("tree/other.txt"));
        TPaneView *list = ListOf(right);
        // With two selected, the first one is renamed.
        QVERIFY(
            ShowAndSelect(list, m_tree, {QStringLiteral("old.txt"), QStringLiteral("other.txt")}));
        const int row = Row(list, QStringLiteral("old.txt"));
        // A copy, as the entry in the model is changed by the rename and could no longer serve for
        // comparison.
        const TPaneEntry before = list->Model()->Entry(row);
        app.dialogs.inputs = {QStringLiteral("new name.txt")};
        (right ? Find<QAction>("MenuItem14") : Find<QAction>("N2"))->trigger();
        QCOMPARE(app.dialogs.shown.size(), 1);
        const TShownDialog &box = app.dialogs.shown.front();
        QCOMPARE(box.kind, TShownDialog::Input);
        QCOMPARE(box.caption, QStringLiteral("old.txt"));
        QCOMPARE(box.text, QStringLiteral("Введите новое наименование"));
        QCOMPARE(box.initial, initial);
        QVERIFY(!QFileInfo::exists(m_tree + QStringLiteral("old.txt")));
        QCOMPARE(ReadAll(m_tree + QStringLiteral("new name.txt")), QByteArray("o"));
        QCOMPARE(list->Caption(row), QStringLiteral("new name.txt"));
        for (int sub = 0; sub < 4; ++sub)
            QCOMPARE(list->Model()->Entry(row).SubText(sub), before.SubText(sub));
        QVERIFY(QFileInfo::exists(m_tree + QStringLiteral("other.txt")));
    }

    // A cancelled box and an emptied one are different answers, no value against an empty string,
    // and both must leave the file alone. Giving the old name again is no error either and brings
    // no message.
    void renameThatDoesNothing_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("answer");
        QTest::newRow("left, same name") << false << false << "old.txt";
        QTest::newRow("left, cancelled") << false << true << "";
        QTest::newRow("left, emptied") << false << false << "";
        QTest::newRow("right, cancelled") << true << true << "";
        QTest::newRow("right, same name") << true << false << "old.txt";
    }
    void renameThatDoesNothing()
    {
        QFETCH(bool, right);
        QFETCH(bool, cancel);
        QFETCH(QString, answer);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/old.txt"));
        TPaneView *list = ListOf(right);
        QVERIFY(ShowAndSelect(list, m_tree, {QStringLiteral("old.txt")}));
        const QStringList before = Captions(list);
        app.dialogs.inputs = {cancel ? std::optional<QString>() : std::optional<QString>(answer)};
        (right ? Find<QAction>("MenuItem14") : Find<QAction>("N2"))->trigger();
        QCOMPARE(app.dialogs.shown.size(), 1); // the input box only, no message
        QCOMPARE(Captions(list), before);
        QVERIFY(QFileInfo::exists(m_tree + QStringLiteral("old.txt")));
    }

    void renameWithoutSelectionAsksNothing()
    {
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/old.txt"));
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {}));
        Find<QAction>("N2")->trigger();
        // N38 is the left pane's command for copying a path to the clipboard; it too has to stay
        // silent with nothing selected.
        Find<QAction>("N38")->trigger();
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // The answers with "/" would move the file to another folder under cover of a rename. An
    // existing name has to be refused by the program itself, because the system's rename call
    // would replace the other file without asking.
    void renameFailures_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("reason"); // the line under the path; empty: none
        QTest::newRow("parent entry") << "[..]"
                                      << "up"
                                      << "";
        QTest::newRow("into another folder") << "old.txt"
                                             << "sub/moved.txt"
                                             << "Недопустимое имя: sub/moved.txt";
        QTest::newRow("up and away") << "old.txt"
                                     << "../moved.txt"
                                     << "Недопустимое имя: ../moved.txt";
        QTest::newRow("existing name is kept") << "old.txt"
                                               << "taken.txt"
                                               << "Файл с таким именем уже существует";
        QTest::newRow("dot dot") << "old.txt"
                                 << ".."
                                 << "Недопустимое имя: ..";
        // The reason that holds for an ordinary user. The test swaps in another one when it runs
        // as root.
        QTest::newRow("folder not writable") << "old.txt"
                                             << "new.txt" << SystemErrorText(EACCES);
    }
    // Whatever the cause of the refusal, the outcome is the same: the input box, then one message
    // with the full path, an unchanged pane and both files with their old content.
    void renameFailures()
    {
        QFETCH(QString, entry);
        QFETCH(QString, answer);
        QFETCH(QString, reason);
        TAppFixture app;
        const QString folder = m_dir->MakeDir(QStringLiteral("tree/here"));
        m_dir->MakeFile(QStringLiteral("tree/here/old.txt"), "old");
        m_dir->MakeFile(QStringLiteral("tree/here/taken.txt"), "taken");
        m_dir->MakeDir(QStringLiteral("tree/here/sub"));
        QVERIFY(ShowAndSelect(PaneList(0), folder, {entry}));
        const QStringList before = Captions(PaneList(0));
        app.dialogs.inputs = {answer};
        // Root may write anywhere: an immutable folder refuses it too (EPERM then).
        const bool locked = answer == QLatin1String("new.txt");
        if (locked) {
            if (geteuid() == 0) {
                QVERIFY(SetImmutableFlag(folder, true));
                reason = SystemErrorText(EPERM);
            } else {
                // Reading and entering the folder stay allowed, so the pane can list it; only
                // changing its entries is refused.
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            }
        }
        Find<QAction>("N2")->trigger();
        // Unlocked before the first comparison, because a failed one leaves the function at once,
        // and cleanup() resets permissions but not the immutable flag, so the tree could not be
        // removed.
        if (locked) {
            SetImmutableFlag(folder, false);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QCOMPARE(app.dialogs.shown.size(), 2);
        const TShownDialog &box = app.dialogs.shown.back();
        QCOMPARE(box.kind, TShownDialog::Message);
        QCOMPARE(box.text, QStringLiteral("Не удалось переименовать файл!\r") + folder + entry +
                               (reason.isEmpty() ? QString() : QStringLiteral("\r") + reason));
        QCOMPARE(box.caption, QStringLiteral("Tavrix"));
        QCOMPARE(box.flags, int(Mb::Ok));
        QCOMPARE(Captions(PaneList(0)), before);
        QCOMPARE(ReadAll(folder + QStringLiteral("old.txt")), QByteArray("old"));
        QCOMPARE(ReadAll(folder + QStringLiteral("taken.txt")), QByteArray("taken"));
        // Looks in the places where the refused answers would have put the file or folder: in sub,
        // one level up, and beside the listed folder.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("sub/moved.txt")));
        QVERIFY(!QFileInfo::exists(m_tree + QStringLiteral("moved.txt")));
        QVERIFY(!QFileInfo::exists(m_tree + QStringLiteral("up")));
    }

    // ---- new folder ------------------------------------------------------------------

    void newFolderIsListed_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    // After the command the pane is inside the new folder. It is empty, so the parent entry is the
    // only row, and the mask typed before is still in its box.
    void newFolderIsListed()
    {
        QFETCH(bool, right);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/a.txt"));
        TPaneView *list = ListOf(right);
        QVERIFY(ShowAndSelect(list, m_tree, {}));
        PaneOf(list).MaskBox()->setText(QStringLiteral("*.txt"));
        // The path box without its trailing "/" still names the folder.
        PaneOf(list).PathBox()->setText(m_tree.chopped(1));
        app.dialogs.inputs = {QStringLiteral("Новая папка")};
        (right ? Find<QAction>("N18") : Find<QAction>("N16"))->trigger();
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(app.dialogs.shown.front().caption, QStringLiteral("Введите наименование папки!"));
        QCOMPARE(app.dialogs.shown.front().text, QString());
        QCOMPARE(app.dialogs.shown.front().initial, QString());
        QVERIFY(QFileInfo(m_tree + QStringLiteral("Новая папка")).isDir());
        QCOMPARE(PaneOf(list).PathBox()->text(), m_tree + QStringLiteral("Новая папка/"));
        QCOMPARE(Captions(list), QStringList{QStringLiteral("[..]")});
        QCOMPARE(PaneOf(list).MaskBox()->text(), QStringLiteral("*.txt"));
    }

    // None of these may create anything or move the pane. Names with "/" are refused even when the
    // folder before it exists, as with "sub/inner".
    void newFolderThatDoesNothing_data()
    {
        QTest::addColumn<QString>("answer");  // "-" cancels
        QTest::addColumn<QString>("pathBox"); // empty: the tree
        QTest::newRow("existing folder") << "sub"
                                         << "";
        QTest::newRow("existing file") << "a.txt"
                                       << "";
        QTest::newRow("nested") << "x/y"
                                << "";
        QTest::newRow("into an existing folder") << "sub/inner"
                                                 << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("cancelled") << "-"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        // The listed folder is the one asked about, not a path typed without Enter.
        QTest::newRow("existing folder, another path typed") << "sub"
                                                             << "/no/such/folder/";
    }
    void newFolderThatDoesNothing()
    {
        QFETCH(QString, answer);
        QFETCH(QString, pathBox);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/a.txt"));
        m_dir->MakeDir(QStringLiteral("tree/sub"));
        QVERIFY(ShowAndSelect(PaneList(0), m_tree, {}));
        if (!pathBox.isEmpty())
            PanePathBox(0)->setText(pathBox);
        // Read after the other path was typed, so "unchanged" means that the typed text is still
        // there and was not replaced by the listed folder.
        const QString box = PanePathBox(0)->text();
        const QStringList before = Captions(PaneList(0));
        app.dialogs.inputs = {answer == QLatin1String("-") ? std::optional<QString>()
                                                           : std::optional<QString>(answer)};
        Find<QAction>("N16")->trigger();
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(PanePathBox(0)->text(), box);
        QCOMPARE(Captions(PaneList(0)), before);
        // Only the two entries made at the start may be there. A nested answer would show up as
        // "x" here or as "inner" in sub, which the next check looks into.
        QCOMPARE(QDir(m_tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub")}));
        QVERIFY(QDir(m_tree + QStringLiteral("sub")).isEmpty());
    }

    // ---- copy to a chosen folder -----------------------------------------------------

    void copyToCopiesTheFirstSelected_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    // Copies one entry however many are marked, and a folder goes with its content. The source
    // stays, and so does the pane's listing.
    void copyToCopiesTheFirstSelected()
    {
        QFETCH(bool, right);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/a.txt"), "alpha");
        m_dir->MakeFile(QStringLiteral("tree/b.txt"), "beta");
        m_dir->MakeFile(QStringLiteral("tree/c/inner.txt"), "in");
        const QString target = m_dir->MakeDir(QStringLiteral("target"));
        TPaneView *list = ListOf(right);
        QVERIFY(ShowAndSelect(
            list, m_tree, {QStringLiteral("c"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        const QStringList before = Captions(list);
        // The picker answers without the trailing "/"; the component adds it.
        app.dialogs.folders = {target.chopped(1)};
        (right ? Find<QAction>("MenuItem11") : Find<QAction>("N13"))->trigger();
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(app.dialogs.shown.front().kind, TShownDialog::Folder);
        QCOMPARE(app.dialogs.shown.front().text, QStringLiteral("Выбери директорию"));
        QCOMPARE(app.dialogs.shown.front().caption, QString());
        QCOMPARE(app.dialogs.shown.front().flags, 0);
        // The window's picker, which the search page shares.
        QCOMPARE(MainForm
                     ->findChild<TOpenFolder *>(QStringLiteral("OpenFolder1"),
                                                Qt::FindDirectChildrenOnly)
                     ->Folder,
                 target);
        // Folders come first in the pane, so "c" is the first selected entry.
        QCOMPARE(ReadAll(target + QStringLiteral("c/inner.txt")), QByteArray("in"));
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("c")});
        QCOMPARE(Captions(list), before);
        QVERIFY(QFileInfo::exists(m_tree + QStringLiteral("c/inner.txt")));
    }

    void copyToThatDoesNothing_data()
    {
        // "target" stands for the real target folder, whose path is not known until init() has
        // made it; the test puts the path in its place.
        QTest::addColumn<QString>("answer"); // "-" cancels
        QTest::addColumn<QString>("first");
        QTest::newRow("cancelled") << "-"
                                   << "a.txt";
        QTest::newRow("virtual item") << "Компьютер"
                                      << "a.txt";
        QTest::newRow("parent entry") << "target"
                                      << "[..]";
    }
    void copyToThatDoesNothing()
    {
        QFETCH(QString, answer);
        QFETCH(QString, first);
        TAppFixture app;
        const QString sub = m_dir->MakeDir(QStringLiteral("tree/sub"));
        m_dir->MakeFile(QStringLiteral("tree/sub/a.txt"));
        const QString target = m_dir->MakeDir(QStringLiteral("target"));
        // A folder named like the virtual item in the current folder must not be taken for it.
        const QString cwd = QDir::currentPath();
        // The virtual item's answer is a bare name and so would be looked up in the current
        // folder. That folder belongs to the whole process, so it is put back right after the
        // command, ahead of the checks on its outcome.
        QDir::setCurrent(m_dir->Path());
        m_dir->MakeDir(QStringLiteral("Компьютер"));
        QVERIFY(ShowAndSelect(PaneList(0), sub, {first}));
        if (answer == QLatin1String("-"))
            app.dialogs.folders = {std::nullopt};
        else if (answer == QLatin1String("target"))
            app.dialogs.folders = {target};
        else
            app.dialogs.folders = {answer};
        Find<QAction>("N13")->trigger();
        QDir::setCurrent(cwd);
        QVERIFY(QDir(target).isEmpty());
        QVERIFY(QDir(m_dir->File(QStringLiteral("Компьютер"))).isEmpty());
        // Accepts any number of folder pickers, even none, since a command may give up before
        // asking; what must not appear is a message.
        for (const TShownDialog &d : app.dialogs.shown)
            QVERIFY(d.kind == TShownDialog::Folder);
    }

    // ---- path to the clipboard -------------------------------------------------------

    void pathToClipboard_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("slash");
        QTest::newRow("left") << false << true;
        QTest::newRow("right") << true << true;
        QTest::newRow("left, no trailing slash") << false << false;
        QTest::newRow("right, no trailing slash") << true << false;
    }
    // The names are given as b, a, but the path copied is that of a.txt: the order of the pane
    // decides, not that of selecting. A path box without its final "/" must still give exactly one
    // between folder and name.
    void pathToClipboard()
    {
        QFETCH(bool, right);
        QFETCH(bool, slash);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/a.txt"));
        m_dir->MakeFile(QStringLiteral("tree/b.txt"));
        TPaneView *list = ListOf(right);
        QVERIFY(ShowAndSelect(list, m_tree, {QStringLiteral("b.txt"), QStringLiteral("a.txt")}));
        if (!slash)
            PaneOf(list).PathBox()->setText(m_tree.chopped(1));
        // A known text goes in first, so a command that copies nothing cannot pass on what an
        // earlier row left behind.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        (right ? Find<QAction>("N37") : Find<QAction>("N38"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), m_tree + QStringLiteral("a.txt"));
        QVERIFY(app.dialogs.shown.isEmpty());
    }
    // ---- the commanders' keys --------------------------------------------------------

    void functionKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("caption"); // of the box the key brings
        QTest::addColumn<bool>("gone");       // a.txt left the folder
        QTest::addColumn<bool>("trashed");    // and went to the trash
        QTest::addColumn<QByteArray>("sets"); // Tavrix.ini's [Sets] before the start
        // With no setting given, F8 sends entries to the trash, the same as with the option
        // ticked. Shift+Delete removes for good; the rows below show plain Delete and F8 following
        // the option.
        QTest::newRow("F7 new folder") << int(Qt::Key_F7) << false << "Введите наименование папки!"
                                       << false << false << QByteArray();
        QTest::newRow("F8 delete") << int(Qt::Key_F8) << false << "Подтверждаете удаление файлов?"
                                   << true << true << QByteArray();
        QTest::newRow("Shift+Delete for good")
            << int(Qt::Key_Delete) << true << "Подтверждаете безвозвратное удаление?" << true
            << false << QByteArray();
        // "Удалять в карзину" decides where Delete and F8 send entries.
        QTest::newRow("Delete, option ticked")
            << int(Qt::Key_Delete) << false << "Подтверждаете удаление файлов?" << true << true
            << QByteArray("DeleteBasket=1\r\n");
        QTest::newRow("Delete, option unticked")
            << int(Qt::Key_Delete) << false << "Подтверждаете безвозвратное удаление?" << true
            << false << QByteArray("DeleteBasket=0\r\n");
        QTest::newRow("F8, option unticked")
            << int(Qt::Key_F8) << false << "Подтверждаете безвозвратное удаление?" << true << false
            << QByteArray("DeleteBasket=0\r\n");
    }
    // Runs in the right pane only, with one pass for all keys: the row says which box must appear
    // and whether a.txt is gone and in the trash. Gone but not trashed means it was removed for
    // good.
    void functionKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QString, caption);
        QFETCH(bool, gone);
        QFETCH(bool, trashed);
        QFETCH(QByteArray, sets);
        // The function is given the program's folder before the window starts, the moment at which
        // the settings file has to be in place. With no setting in the row no file is written, so
        // the program's defaults are tested.
        TAppFixture app([&](const QString &programDir) {
            QFile ini(programDir + QStringLiteral("Tavrix.ini"));
            if (!sets.isEmpty())
                QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write("[Sets]\r\n" + sets) > 0);
        });
        m_dir->MakeFile(QStringLiteral("tree/a.txt"), "alpha");
        m_dir->MakeFile(QStringLiteral("tree/b.txt"), "beta");
        TPaneView *list = ListOf(true);
        QVERIFY(ShowAndSelect(list, m_tree, {QStringLiteral("a.txt")}));
        // Both kinds of answer are queued for every row. F7 asks for a name and uses the input,
        // the others ask a question and use the Yes, and the count of one box shows that neither
        // brought up both.
        app.dialogs.messageAnswers = {Mb::IdYes};
        app.dialogs.inputs = {QStringLiteral("k7")};
        QTest::keyClick(list, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_COMPARE(RunningFileJobs(), 0);
        QCOMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(app.dialogs.shown.front().caption, caption);
        if (gone && !trashed)
            QVERIFY(
                app.dialogs.shown.front().text.startsWith(QStringLiteral("удалить безвозвратно")));
        QCOMPARE(QFileInfo::exists(m_tree + QStringLiteral("a.txt")), !gone);
        QCOMPARE(QFileInfo::exists(m_trash + QStringLiteral("files/a.txt")), trashed);
        QVERIFY(QFileInfo::exists(m_tree + QStringLiteral("b.txt")));
        // F7 leaves the pane in the new folder, so a.txt could not be among its rows anyway; the
        // row check makes sense only for the deletes.
        if (key == Qt::Key_F7) {
            QVERIFY(QFileInfo(m_tree + QStringLiteral("k7")).isDir());
            QCOMPARE(PaneOf(list).Folder(), m_tree + QStringLiteral("k7/"));
        } else {
            QCOMPARE(Row(list, QStringLiteral("a.txt")), -1);
        }
    }

    // The two panes list different folders and the key goes to the right one, so the working
    // folder shows which pane the command asked. F9 takes no account of what is selected.
    void f9OpensATerminalInThePanesFolder()
    {
        TAppFixture app;
        const QString bin = m_dir->MakeDir(QStringLiteral("bin"));
        const QString terminal =
            m_dir->MakeFile(QStringLiteral("bin/x-terminal-emulator"), "#!/bin/sh\n");
        // Without the execute permission a search of PATH would pass the file over.
        QVERIFY(QFile::setPermissions(terminal, QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // Placed first, so this terminal is found before one installed on the machine. The old
        // value is put back straight after the key press and before the comparisons, so that a
        // failure does not leave it changed for later tests.
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        const QString sub = m_dir->MakeDir(QStringLiteral("tree/sub"));
        QVERIFY(ShowAndSelect(ListOf(false), m_tree, {}));
        QVERIFY(ShowAndSelect(ListOf(true), sub, {}));
        QTest::keyClick(ListOf(true), Qt::Key_F9);
        qputenv("PATH", path);
        QCOMPARE(app.shell.calls.size(), 1);
        QCOMPARE(app.shell.calls.front().what, QStringLiteral("start"));
        QCOMPARE(app.shell.calls.front().program, terminal);
        QCOMPARE(app.shell.calls.front().arguments, QStringList());
        QCOMPARE(app.shell.calls.front().workingDir, sub);
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // The in-place edit renames through the rename command: a refusal is told, not hidden.
    void inPlaceEditRenames_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("reason"); // empty: renamed
        QTest::newRow("renamed") << "new.txt"
                                 << "";
        QTest::newRow("taken") << "taken.txt"
                               << "Файл с таким именем уже существует";
        QTest::newRow("into a folder") << "sub/x.txt"
                                       << "Недопустимое имя: sub/x.txt";
    }
    // Typing over the name in the list must obey the same rules as the menu's rename. Unlike
    // there, the effects are waited for and not checked at once.
    void inPlaceEditRenames()
    {
        QFETCH(QString, answer);
        QFETCH(QString, reason);
        TAppFixture app;
        m_dir->MakeFile(QStringLiteral("tree/old.txt"), "old");
        m_dir->MakeFile(QStringLiteral("tree/taken.txt"), "taken");
        m_dir->MakeDir(QStringLiteral("tree/sub"));
        TPaneView *list = ListOf(false);
        QVERIFY(ShowAndSelect(list, m_tree, {QStringLiteral("old.txt")}));
        QTest::keyClick(list, Qt::Key_F2);
        // A guarded pointer, because the view owns the editor and destroys it when the edit ends;
        // the pointer then turns null instead of dangling.
        QPointer<QLineEdit> editor = list->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        editor->setText(answer);
        QTest::keyClick(editor, Qt::Key_Return);
        // A successful rename ends here without a single box. What follows is for the refusals,
        // where the old name must be back in the row and both files untouched.
        if (reason.isEmpty()) {
            QTRY_VERIFY(QFileInfo::exists(m_tree + answer));
            QTRY_VERIFY(Row(list, answer) >= 0);
            QCOMPARE(Row(list, QStringLiteral("old.txt")), -1);
            QVERIFY(!QFileInfo::exists(m_tree + QStringLiteral("old.txt")));
            QVERIFY(app.dialogs.shown.isEmpty());
            return;
        }
        QTRY_COMPARE(app.dialogs.shown.size(), 1);
        QCOMPARE(app.dialogs.shown.front().text,
                 QStringLiteral("Не удалось переименовать файл!\r") + m_tree +
                     QStringLiteral("old.txt\r") + reason);
        QVERIFY(Row(list, QStringLiteral("old.txt")) >= 0);
        QCOMPARE(ReadAll(m_tree + QStringLiteral("old.txt")), QByteArray("old"));
        QCOMPARE(ReadAll(m_tree + QStringLiteral("taken.txt")), QByteArray("taken"));
    }
};

// Supplies main() with the application object and runs the private slots as tests. The class is
// declared in a .cpp file, so the generated meta-object code has to be included after it.
QTEST_MAIN(TestFileOps)
#include "tst_gui_fileops.moc"
