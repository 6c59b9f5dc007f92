#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Attributes.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <unistd.h>

namespace {

// A drive table with "/" and the test tree as a second hard disk.
std::function<std::vector<TDrive>()> FixtureDrives(const QString &testRoot, bool withUsb = false)
{
    return [testRoot, withUsb] {
        std::vector<TDrive> drives;
        TDrive root;
        root.mountPoint = root.caption = QStringLiteral("/");
        root.kind = dkFixed;
        drives.push_back(root);
        TDrive disk;
        disk.mountPoint = testRoot;
        disk.caption = QStringLiteral("disk");
        disk.kind = dkFixed;
        drives.push_back(disk);
        if (withUsb) {
            TDrive usb;
            usb.mountPoint = testRoot + QStringLiteral("usb/");
            usb.caption = QStringLiteral("usb");
            usb.kind = dkRemovable;
            drives.push_back(usb);
        }
        return drives;
    };
}
} // namespace

class TestPanes : public QObject
{
    Q_OBJECT
    TTestDir m_tree;

private slots:
    void initTestCase()
    {
        InitTestApplication();
        m_tree.MakeDir(QStringLiteral("Docs"));
        m_tree.MakeDir(QStringLiteral("usb"));
        m_tree.MakeFile(QStringLiteral("big.bin"), QByteArray(10 * 1024, 'x'),
                        QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
        m_tree.MakeFile(QStringLiteral("a.txt"), QByteArray(3 * 1024, 'x'),
                        QDateTime(QDate(2022, 5, 1), QTime(8, 30, 15)));
        m_tree.MakeFile(QStringLiteral("Zed.doc"), QByteArray(1, 'x'),
                        QDateTime(QDate(2021, 7, 4), QTime(0, 0)));
    }
    void cleanup() { SetDriveSource(nullptr); }

    void secondHardDiskGoesToTheRightPane()
    {
        SetDriveSource(FixtureDrives(m_tree.Path()));
        TAppFixture app;
        QCOMPARE(MainForm->LPath->text(), QStringLiteral("/"));
        QCOMPARE(MainForm->RPath->text(), m_tree.Path());
        QCOMPARE(Captions(MainForm->RightLV),
                 (QStringList{"[..]", "Docs", "usb", "a.txt", "big.bin", "Zed.doc"}));
        QVERIFY(MainForm->RightDriveBtns[1]->isChecked());
        QVERIFY(!MainForm->RightDriveBtns[0]->isChecked());
        QVERIFY(MainForm->LeftDriveBtns[0]->isChecked());
        QVERIFY(MainForm->RightDSLab->text().startsWith(QStringLiteral("Total=")));
        const TPaneEntry &a = MainForm->RightLV->Model()->Entry(3);
        QCOMPARE(a.SubText(0), QStringLiteral("3 KB"));
        QVERIFY(!a.SubText(2).isEmpty());
        QCOMPARE(a.SubText(4), QStringLiteral("a.txt"));
        QVERIFY(a.imageIndex >= 0 && a.imageIndex != MainForm->UpIconIndex);
        QCOMPARE(MainForm->RightLV->Model()->Entry(0).imageIndex, MainForm->UpIconIndex);
        // Both panes draw from the one shared list.
        QCOMPARE(MainForm->RightLV->Model()
                     ->data(MainForm->RightLV->Model()->index(3, 0), Qt::DecorationRole)
                     .typeId(),
                 QMetaType::QIcon);
    }

    void listingRulesOfAPane()
    {
        SetDriveSource(FixtureDrives(m_tree.Path(), true));
        TAppFixture app;
        TPaneView *left = MainForm->LeftLV;
        // No trailing slash: one is added, the caller's text kept otherwise; "*" means everything.
        QString path = m_tree.Path();
        path.chop(1);
        MainForm->LMask->setText(QStringLiteral("*.txt"));
        MainForm->GetFileList(path, QStringLiteral("*"), left);
        QCOMPARE(MainForm->LPath->text(), m_tree.Path());
        QCOMPARE(left->Count(), 6);
        QCOMPARE(MainForm->LMask->text(), QStringLiteral("*.txt"));
        MainForm->GetFileList(path, MainForm->LMask->text(), left);
        QCOMPARE(Captions(left), (QStringList{"[..]", "Docs", "usb", "a.txt"}));
        QVERIFY(MainForm->LeftDriveBtns[1]->isChecked());

        // A nested mount is the longest prefix; its button goes down, the others up.
        MainForm->GetFileList(m_tree.Path() + QStringLiteral("usb"), QString(), left);
        QVERIFY(MainForm->LeftDriveBtns[2]->isChecked());
        QVERIFY(!MainForm->LeftDriveBtns[1]->isChecked());

        // A folder that vanished, garbage, or a file: nothing changes.
        const QString label = MainForm->LeftDSLab->text();
        for (const QString &bad :
             {m_tree.Path() + QStringLiteral("gone/"), QStringLiteral("\x01::garbage"),
              m_tree.File(QStringLiteral("a.txt")), QString()}) {
            MainForm->GetFileList(bad, QString(), left);
            QCOMPARE(MainForm->LPath->text(), m_tree.Path() + QStringLiteral("usb/"));
            QCOMPARE(Captions(left), QStringList{"[..]"});
            QCOMPARE(MainForm->LeftDSLab->text(), label);
        }
    }

    void unreadableFolderEmptiesThePane()
    {
        if (geteuid() == 0)
            QSKIP("root reads every folder");
        TAppFixture app;
        const QString locked = m_tree.MakeDir(QStringLiteral("locked"));
        QFile::setPermissions(locked, QFileDevice::Permissions());
        MainForm->GetFileList(locked, QString(), MainForm->LeftLV);
        QCOMPARE(MainForm->LPath->text(), locked);
        QCOMPARE(MainForm->LeftLV->Count(), 0);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }

    void columnClicksSortEachPaneByItsOwnColumn()
    {
        SetDriveSource(FixtureDrives(m_tree.Path()));
        TAppFixture app;
        MainForm->GetFileList(m_tree.Path(), QString(), MainForm->LeftLV);
        QHeaderView *header = MainForm->LeftLV->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, 5));
        QCOMPARE(MainForm->LeftSortCol, quint8(1));
        QCOMPARE(Captions(MainForm->LeftLV),
                 (QStringList{"[..]", "Docs", "usb", "Zed.doc", "a.txt", "big.bin"}));
        QCOMPARE(MainForm->RightSortCol, quint8(0));
        // Far enough apart in time that the two clicks are not one double click.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, 5),
                          QApplication::doubleClickInterval() + 50);
        QCOMPARE(MainForm->LeftSortCol, quint8(3));
        const QStringList byDate = Captions(MainForm->LeftLV);
        QCOMPARE(byDate, (QStringList{"[..]", "big.bin", "Zed.doc", "a.txt", "Docs", "usb"}));
        // Listings keep the column; the other pane keeps its own.
        MainForm->GetFileList(m_tree.Path(), QString(), MainForm->LeftLV);
        QCOMPARE(Captions(MainForm->LeftLV), byDate);
        MainForm->GetFileList(m_tree.Path(), QString(), MainForm->RightLV);
        QCOMPARE(Captions(MainForm->RightLV),
                 (QStringList{"[..]", "Docs", "usb", "a.txt", "big.bin", "Zed.doc"}));
        // Sorting keeps the selection on its entries.
        MainForm->LeftLV->SetSelected(byDate.indexOf(QStringLiteral("a.txt")), true);
        MainForm->LeftLVColumnClick(0);
        QCOMPARE(MainForm->LeftLV->SelectedIndexes(), std::vector<int>{3});
    }

    void namesAreDrawnInTheirStyles()
    {
        TPaneEntry e;
        e.attrs = faHidden | faReadOnly;
        QFont font;
        QPalette palette = QApplication::palette();
        TMainForm::LVCustomDrawItem(e, font, palette);
        QCOMPARE(palette.color(QPalette::Text), QColor(128, 128, 128));
        QVERIFY(font.strikeOut());
        TMainForm::LVCustomDrawSubItem(e, 2, font, palette);
        QVERIFY(!font.strikeOut());
        QCOMPARE(palette.color(QPalette::Text),
                 QApplication::palette().color(QPalette::WindowText));

        e.attrs = faSystem | faReadOnly;
        QFont f2;
        QPalette p2 = QApplication::palette();
        TMainForm::LVCustomDrawItem(e, f2, p2);
        QCOMPARE(p2.color(QPalette::Text), QApplication::palette().color(QPalette::Highlight));
        QVERIFY(!f2.strikeOut());
    }

    void driveButtonsAndTheTimer()
    {
        SetDriveSource(FixtureDrives(m_tree.Path()));
        TAppFixture app;
        QCOMPARE(MainForm->LeftDriveBtns.size(), 2);
        QToolButton *disk = MainForm->LeftDriveBtns[1];
        QCOMPARE(disk->geometry(), QRect(40, 1, 37, 22));
        QCOMPARE(disk->property("Hint").toString(), QStringLiteral("[Жесткий диск]"));
        QTest::mouseClick(disk, Qt::LeftButton);
        QCOMPARE(MainForm->LPath->text(), m_tree.Path());
        QVERIFY(disk->isChecked());
        QVERIFY(!MainForm->LeftDriveBtns[0]->isChecked());
        // Clicking the pressed button lists again and leaves it down.
        QTest::mouseClick(disk, Qt::LeftButton);
        QVERIFY(disk->isChecked());

        // A drive mounted while running: the timer rebuilds the rows, no pane is listed again.
        const QString before = MainForm->DriveLetters;
        MainForm->Timer1Timer();
        QCOMPARE(MainForm->LeftDriveBtns[1], disk); // unchanged set: no rebuild
        SetDriveSource(FixtureDrives(m_tree.Path(), true));
        MainForm->GetFileList(m_tree.Path(), QString(), MainForm->RightLV);
        const int rightCount = MainForm->RightLV->Count();
        MainForm->Timer1Timer();
        QVERIFY(MainForm->DriveLetters != before);
        QCOMPARE(MainForm->LeftDriveBtns.size(), 3);
        QCOMPARE(MainForm->RightDriveBtns.size(), 3);
        QCOMPARE(MainForm->RightDriveBtns[2]->property("Tag").toInt(), int(dkRemovable));
        QCOMPARE(MainForm->LeftDriveBtns[2]->x(), 80);
        QCOMPARE(MainForm->RightLV->Count(), rightCount);
        for (QToolButton *b : MainForm->LeftDriveBtns)
            QVERIFY(!b->isChecked());
    }
};

QTEST_MAIN(TestPanes)
#include "tst_gui_panes.moc"
