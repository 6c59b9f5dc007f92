/*
 * Runs the folder picker, the file chooser and the tree both contain against folders made on disk,
 * and checks what they show and what they hand back. The tree tests build the widget directly. The
 * window tests queue a handler in TModalScript and then call the picker, which returns once the
 * handler has clicked a button or closed the window. So the handler is queued before the call, and
 * what it sees is copied into locals that are checked afterwards. Input boxes are answered from
 * m_dialogs.inputs, and requests are recorded in m_dialogs.shown.
 */
#include "ModalScript.h"
#include "TestSupport.h"

#include "components/TFolderTree.h"
#include "components/TOFFrm.h"
#include "platform/NativeName.h"
#include "components/TOpenDlgFrm.h"
#include "components/TOpenFolder.h"
#include "app/TQtDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace {
// Scripted message and input boxes, but the real picker windows.
class TRealPickers : public TScriptedDialogs
{
public:
    // Calls both implementations: the scripted one for its entry in the record, then the real
    // window, whose result alone is returned. The entry is made before the window opens, so the
    // folder request stands ahead of input boxes opened from inside that window.
    bool SelectFolder(const QString &title,
                      const QString &startFolder,
                      bool withFiles,
                      QString &path) override
    {
        TScriptedDialogs::SelectFolder(title, startFolder, withFiles, path);
        return m_qt.SelectFolder(title, startFolder, withFiles, path);
    }
    // Goes straight to the real window and leaves no entry in the record, unlike SelectFolder.
    bool ChoosePath(QString &path) override { return m_qt.ChoosePath(path); }

private:
    TQtDialogs m_qt;
};

// Lists column 0 of the direct children in tree order, so a comparison checks the sorting as well
// as the names. It opens nothing: a folder whose contents are not read yet gives an empty list.
QStringList ChildTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts.append(item->child(i)->text(0));
    return texts;
}

// Drops one trailing slash, so that "/a/b/" becomes "/a/b". The tree reports folders without the
// slash and the picker adds it, so expected values start from the bare form.
QString Clean(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}
} // namespace

// Qt Test calls init and cleanup around every data row as well as every plain test, so rows share
// neither scripted answers nor folders on disk.
class TestFolderPicker : public QObject
{
    Q_OBJECT
    TRealPickers m_dialogs;
    // Replaced in init and released in cleanup; paths taken from it are valid only within one
    // test.
    std::unique_ptr<TTestDir> m_dir;

private slots:
    // Runs once. The empty drive source stays in force for all tests here, and the exact child
    // list of the computer item depends on it.
    void initTestCase()
    {
        InitTestApplication();
        // No mounted drives of this machine: the tree holds "/" and the home folder.
        SetDriveSource([] { return std::vector<TDrive>{}; });
    }
    void init()
    {
        // Assigning a fresh object clears the inputs and records of the previous test, while the
        // address registered on the next line stays the same.
        m_dialogs = TRealPickers();
        SetDialogs(&m_dialogs);
        m_dir = std::make_unique<TTestDir>();
    }
    void cleanup()
    {
        // The global pointer refers to a member of this object, so it is withdrawn after each test
        // rather than left to outlive it.
        SetDialogs(nullptr);
        m_dir.reset();
    }

    // The computer item is virtual: its path is just its caption, and IsFolderItem tells it apart
    // from the entries that exist on disk.
    void treeHoldsTheComputerItem()
    {
        TFolderTree tree(nullptr, false);
        QCOMPARE(tree.topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree.RootItem();
        QCOMPARE(root->text(0), QStringLiteral("Компьютер"));
        QCOMPARE(tree.currentItem(), root);
        QCOMPARE(tree.ItemPath(root), QStringLiteral("Компьютер"));
        QVERIFY(!tree.IsFolderItem(root));
        QCOMPARE(ChildTexts(root), (QStringList{QStringLiteral("/"), QDir::homePath()}));
        // A null item is allowed and has an empty path.
        QCOMPARE(tree.ItemPath(nullptr), QString());
    }

    void treeFillsWhenOpened_data()
    {
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<QStringList>("entries");
        // Folders come before files, and each group is sorted without regard to case: by byte
        // value "C" (67) would precede "b" (98). Names starting with a dot are listed too.
        QTest::newRow("folders") << false << QStringList{".hidden", "b", "C"};
        QTest::newRow("with files")
            << true << QStringList{".hidden", "b", "C", ".dot.txt", "a.txt"};
    }
    void treeFillsWhenOpened()
    {
        QFETCH(bool, withFiles);
        QFETCH(QStringList, entries);
        m_dir->MakeDir(QStringLiteral("t/b/inner"));
        m_dir->MakeDir(QStringLiteral("t/C"));
        m_dir->MakeDir(QStringLiteral("t/.hidden"));
        m_dir->MakeFile(QStringLiteral("t/a.txt"));
        m_dir->MakeFile(QStringLiteral("t/.dot.txt"));
        TFolderTree tree(nullptr, withFiles);
        QVERIFY(tree.SelectPath(m_dir->File(QStringLiteral("t"))));
        QTreeWidgetItem *t = tree.currentItem();
        QCOMPARE(tree.SelectedPath(), m_dir->File(QStringLiteral("t")));
        // Selecting a path reaches the item without opening it, so the explicit expansion below is
        // what puts reading on demand to the test.
        QVERIFY(!t->isExpanded());
        t->setExpanded(true);
        QCOMPARE(ChildTexts(t), entries);
        // Below "t" nothing is read until it is opened.
        QTreeWidgetItem *b = t->child(1);
        // Index 1 is "b" in both rows, because ".hidden" sorts before it and files come after the
        // folders.
        QCOMPARE(b->childCount(), 0);
        // The forced indicator lets an unread folder be opened although it has no child items yet.
        QCOMPARE(b->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        b->setExpanded(true);
        QCOMPARE(ChildTexts(b), QStringList{QStringLiteral("inner")});
        QTreeWidgetItem *inner = b->child(0);
        inner->setExpanded(true);
        QCOMPARE(inner->childCount(), 0);
        // Once a folder has been read and found empty, the forced indicator is withdrawn, so no
        // arrow is left that opens nothing.
        QCOMPARE(inner->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }

    // A missing path and an empty one both give false, and the current item stays where the
    // constructor put it.
    void treeSelectionOfMissingPathChangesNothing()
    {
        TFolderTree tree;
        QVERIFY(!tree.SelectPath(m_dir->File(QStringLiteral("missing"))));
        QVERIFY(!tree.SelectPath(QString()));
        QCOMPARE(tree.currentItem(), tree.RootItem());
    }

    void pickerWindowTitleAndLayout_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        // An empty title makes the label fall back to the built-in instruction. A given title
        // replaces the label only; the window caption is the same in both rows.
        QTest::newRow("no title") << ""
                                  << "Щелкни по нужной папке и нажми ОК";
        QTest::newRow("title") << "Выбери директорию"
                               << "Выбери директорию";
    }
    void pickerWindowTitleAndLayout()
    {
        QFETCH(QString, title);
        QFETCH(QString, label);
        TOpenFolder picker;
        // A value from before the call, which Cancel has to leave alone.
        picker.Folder = QStringLiteral("/kept/");
        TModalScript script;
        QString shownLabel, caption, button;
        QSize size;
        // Starts as the opposite of the expected value, so a handler that never ran cannot pass
        // the check.
        bool createEnabled = true;
        QRect treePlace;
        script.Then<TOFFrm>([&](TOFFrm *w) {
            shownLabel = w->Label1->text();
            caption = w->windowTitle();
            size = w->size();
            button = w->SpeedButton1->text();
            createEnabled = w->SpeedButton1->isEnabled();
            treePlace = w->ShellTreeView1->geometry();
            // This button cancels. The handler has to end the window, as the modal call below
            // waits for that.
            w->BitBtn2->click();
        });
        QVERIFY(!picker.SelectFolder(title, QString()));
        QCOMPARE(script.Ran(), 1);
        QCOMPARE(shownLabel, label);
        QCOMPARE(caption, QStringLiteral("OpenFolder"));
        QCOMPARE(size, QSize(269, 313));
        // In a window of 269 by 313 the tree covers x from 5 to 266 and y from 32 to 280, which
        // leaves 33 pixels below it.
        QCOMPARE(treePlace, QRect(5, 32, 261, 248));
        QCOMPARE(button, QStringLiteral("Создать папку"));
        QVERIFY(!createEnabled); // the computer item is selected
        QCOMPARE(picker.Folder, QStringLiteral("/kept/"));
    }

    void okGivesTheFolderWithASlash()
    {
        const QString folder = Clean(m_dir->MakeDir(QStringLiteral("pick me")));
        TOpenFolder picker;
        TModalScript script;
        QString selected;
        bool createEnabled = false;
        script.Then<TOFFrm>([&](TOFFrm *w) {
            selected = w->ShellTreeView1->SelectedPath();
            createEnabled = w->SpeedButton1->isEnabled();
            w->BitBtn1->click();
        });
        QVERIFY(picker.SelectFolder(QString(), folder));
        QCOMPARE(selected, folder);
        QVERIFY(createEnabled);
        // The selection has no trailing slash; OK adds one to Folder. LastInitialDir keeps the
        // start folder in the form it was passed.
        QCOMPARE(picker.Folder, folder + QLatin1Char('/'));
        QCOMPARE(picker.LastInitialDir(), folder);
    }

    // OK is accepted on the computer item as well. The result is then its caption with a slash,
    // which is not a path on disk, so callers of the picker can receive such a value.
    void virtualItemGivesItsName()
    {
        TOpenFolder picker;
        TModalScript script;
        bool createEnabled = true;
        script.Then<TOFFrm>([&](TOFFrm *w) {
            // Away and back, so the button follows the selection both ways.
            w->ShellTreeView1->setCurrentItem(w->ShellTreeView1->RootItem()->child(0));
            const bool onDisk = w->SpeedButton1->isEnabled();
            w->ShellTreeView1->setCurrentItem(w->ShellTreeView1->RootItem());
            // Folds two observations into one flag. It becomes false only if the button was
            // enabled on "/" and disabled again on the computer item; a button that was never
            // enabled makes it true and fails the check below.
            createEnabled = !onDisk || w->SpeedButton1->isEnabled();
            w->BitBtn1->click();
        });
        QVERIFY(picker.SelectFolder(QString(), QString()));
        QVERIFY(!createEnabled);
        QCOMPARE(picker.Folder, QStringLiteral("Компьютер/"));
    }

    void createdFolderIsSelected()
    {
        const QString folder = Clean(m_dir->MakeDir(QStringLiteral("base")));
        // One answer is used up by each click on the create button, in this order.
        m_dialogs.inputs = {QStringLiteral("x/y"), QStringLiteral("Новая")};
        TOpenFolder picker;
        TModalScript script;
        QString afterBad, afterGood;
        script.Then<TOFFrm>([&](TOFFrm *w) {
            w->SpeedButton1->click(); // a name with "/" makes nothing
            afterBad = w->ShellTreeView1->SelectedPath();
            w->SpeedButton1->click();
            afterGood = w->ShellTreeView1->SelectedPath();
            w->BitBtn1->click();
        });
        QVERIFY(picker.SelectFolder(QStringLiteral("Куда копировать?"), folder));
        // The three entries are the folder request and the two input boxes. The refused name adds
        // no message box.
        QCOMPARE(m_dialogs.shown.size(), 3);
        QCOMPARE(m_dialogs.shown[1].kind, TShownDialog::Input);
        QCOMPARE(m_dialogs.shown[1].caption, QStringLiteral("Введите наименование папки"));
        QCOMPARE(m_dialogs.shown[1].text, QString());
        QCOMPARE(afterBad, folder);
        // Not even the first part of "x/y" may be created.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/x")));
        QCOMPARE(afterGood, folder + QStringLiteral("/Новая"));
        QVERIFY(QFileInfo(afterGood).isDir());
        QCOMPARE(picker.Folder, folder + QStringLiteral("/Новая/"));
    }

    // A folder whose name is not UTF-8 is listed apart from its look-alike and chosen, and a
    // folder made inside it, by its bytes.
    void namesThatAreNotUtf8AreChosenByTheirBytes()
    {
        const QByteArray base = QFile::encodeName(Clean(m_dir->MakeDir(QStringLiteral("raw"))));
        // The byte 0xff cannot occur in UTF-8, while EF BF BD is the valid encoding of U+FFFD.
        // Both names therefore look the same on screen but are different entries on disk.
        const QByteArray foreign = base + "/dir\xff", lookAlike = base + "/dir\xef\xbf\xbd";
        QVERIFY(::mkdir(foreign.constData(), 0755) == 0);
        QVERIFY(::mkdir(lookAlike.constData(), 0755) == 0);
        m_dialogs.inputs = {QStringLiteral("Новая")};
        TOpenFolder picker;
        TModalScript script;
        QStringList texts;
        bool createEnabled = false;
        script.Then<TOFFrm>([&](TOFFrm *w) {
            QTreeWidgetItem *item = w->ShellTreeView1->currentItem();
            item->setExpanded(true);
            texts = ChildTexts(item);
            // The two texts are equal, so the item can only be found by the bytes of its path.
            // Without a match the selection stays on the base folder, and the check of
            // picker.Folder fails.
            for (int i = 0; i < item->childCount(); ++i)
                if (NativeName(w->ShellTreeView1->ItemPath(item->child(i))) == foreign)
                    w->ShellTreeView1->setCurrentItem(item->child(i));
            createEnabled = w->SpeedButton1->isEnabled();
            w->SpeedButton1->click();
            w->BitBtn1->click();
        });
        QVERIFY(picker.SelectFolder(QString(), NameFromNative(base)));
        QCOMPARE(texts, (QStringList{QStringLiteral("dir\uFFFD"), QStringLiteral("dir\uFFFD")}));
        QVERIFY(createEnabled);
        QCOMPARE(NativeName(picker.Folder), foreign + "/Новая/");
        struct stat st
        {
        };
        // Asks the system by bytes where the new folder went; the next check makes sure the
        // look-alike did not receive it.
        QVERIFY(::stat((foreign + "/Новая").constData(), &st) == 0 && S_ISDIR(st.st_mode));
        QVERIFY(QDir(QString::fromUtf8(lookAlike)).isEmpty());
    }

    void initialFolderIsRemembered()
    {
        const QString first = Clean(m_dir->MakeDir(QStringLiteral("first")));
        TOpenFolder picker;
        TModalScript script;
        QStringList openedAt;
        // One handler for each of the two calls below; both append to the same list, so its order
        // is the order of the calls.
        for (int i = 0; i < 2; ++i)
            script.Then<TOFFrm>([&](TOFFrm *w) {
                openedAt.append(w->ShellTreeView1->SelectedPath());
                w->BitBtn2->click();
            });
        QVERIFY(!picker.SelectFolder(QString(), first));
        // An empty start folder reuses the one from the previous call, even though that call was
        // cancelled.
        QVERIFY(!picker.SelectFolder(QString(), QString()));
        QCOMPARE(openedAt, (QStringList{first, first}));
        QCOMPARE(m_dialogs.shown.size(), 2);
        // The second request already carries the remembered folder, so the picker fills it in
        // before it calls the dialogs.
        QCOMPARE(m_dialogs.shown[1].caption, first);
        QCOMPARE(picker.Folder, QString());
    }

    void missingInitialFolderOpensAtTheRoot()
    {
        TOpenFolder picker;
        TModalScript script;
        QString openedAt;
        script.Then<TOFFrm>([&](TOFFrm *w) {
            openedAt = w->ShellTreeView1->SelectedPath();
            // Closing the window counts as Cancel.
            w->close();
        });
        QVERIFY(!picker.SelectFolder(QString(), m_dir->File(QStringLiteral("none"))));
        QCOMPARE(openedAt, QStringLiteral("Компьютер"));
        // The start folder is remembered as given, although it does not exist and the tree opened
        // at the computer item.
        QCOMPARE(picker.LastInitialDir(), m_dir->File(QStringLiteral("none")));
    }

    void withFilesReachesTheTree()
    {
        m_dir->MakeFile(QStringLiteral("w/file.txt"));
        TOpenFolder picker;
        picker.WithFiles = true;
        TModalScript script;
        QStringList shown;
        script.Then<TOFFrm>([&](TOFFrm *w) {
            // Contents are read on opening, so the file is not looked for before the item is
            // expanded.
            w->ShellTreeView1->currentItem()->setExpanded(true);
            shown = ChildTexts(w->ShellTreeView1->currentItem());
            w->BitBtn2->click();
        });
        QVERIFY(!picker.SelectFolder(QString(), m_dir->File(QStringLiteral("w"))));
        QCOMPARE(shown, QStringList{QStringLiteral("file.txt")});
        // The record keeps the withFiles argument as 1, which shows that the option passed through
        // the dialogs on its way to the tree.
        QCOMPARE(m_dialogs.shown.front().flags, 1);
    }

    void chooserShowsTheSelectedPath()
    {
        const QString file = m_dir->MakeFile(QStringLiteral("c/prog.sh"));
        TOpenDlgFrm chooser;
        QCOMPARE(chooser.windowTitle(), QStringLiteral("OpenDlgFrm"));
        QCOMPARE(chooser.size(), QSize(316, 319));
        QCOMPARE(chooser.TV->geometry(), QRect(3, 20, 310, 267));
        QCOMPARE(chooser.Label1->text(), QStringLiteral("Компьютер"));
        // The label follows the current item by itself. No modal loop is needed here, as the
        // window is built directly.
        QVERIFY(chooser.TV->SelectPath(file));
        QCOMPARE(chooser.Label1->text(), file);
        QCOMPARE(chooser.SelectedPath(), file);
    }

    void chooserThroughTheDialogs_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void chooserThroughTheDialogs()
    {
        QFETCH(bool, ok);
        const QString file = m_dir->MakeFile(QStringLiteral("c/prog.sh"));
        TModalScript script;
        script.Then<TOpenDlgFrm>([&](TOpenDlgFrm *w) {
            // The file is selected in both rows, so the cancel row proves that a selection alone
            // does not reach the caller.
            w->TV->SelectPath(file);
            (ok ? w->BitBtn1 : w->BitBtn2)->click();
        });
        QString path = QStringLiteral("unchanged");
        // Dialogs() is the object registered in init, so the call passes through TRealPickers to
        // the real chooser.
        QCOMPARE(Dialogs().ChoosePath(path), ok);
        QCOMPARE(path, ok ? file : QStringLiteral("unchanged"));
    }
};

// Supplies main with a GUI application. The moc output is included after it because the class is
// declared in this source file and not in a header.
QTEST_MAIN(TestFolderPicker)
#include "tst_gui_folderpicker.moc"
