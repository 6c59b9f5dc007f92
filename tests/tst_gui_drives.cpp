// The drive row and the disk-space label of the real main window against the machine's mounts.
#include "CoreSupport.h"
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/PaneTexts.h"
#include "panes/TPane.h"
#include "platform/Mounts.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <sys/mount.h>
#include <unistd.h>

using CoreSupport::OwnMountNamespace;

namespace {
TDrive FixtureDrive(const QString &mountPoint, const QString &caption)
{
    TDrive d;
    d.mountPoint = mountPoint;
    d.caption = caption;
    d.kind = dkFixed;
    d.source = QStringLiteral("/dev/sda1");
    d.fsType = QStringLiteral("ext4");
    d.nativeMountPoint = QFile::encodeName(mountPoint);
    return d;
}
} // namespace

class TestDrives : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestDir> m_dir;
    bool m_canMount = false;

private slots:
    void initTestCase()
    {
        InitTestApplication();
        // Mounts made here vanish with the test's own namespace.
        m_canMount = OwnMountNamespace();
    }
    void init() { m_dir = std::make_unique<TTestDir>(); }
    void cleanup()
    {
        SetDriveSource(nullptr);
        m_dir.reset();
    }

    // Each tick reads the mount table's text alone; the drives (stat of every mount point,
    // /sys, labels) are asked for only when that text changed.
    void theTimerAsksForDrivesOnlyWhenTheTableChanged()
    {
        std::vector<TDrive> drives{
            FixtureDrive(QStringLiteral("/"), QStringLiteral("/")),
            FixtureDrive(m_dir->MakeDir(QStringLiteral("a")), QStringLiteral("a"))};
        QByteArray table = "table one";
        int queries = 0;
        SetDriveSource(
            [&] {
                ++queries;
                return drives;
            },
            [&] { return table; });
        TAppFixture app;
        QCOMPARE(Pane(0).DriveBtns().size(), 2);
        queries = 0;
        for (int i = 0; i < 3; ++i)
            QMetaObject::invokeMethod(Find<QTimer>("Timer1"), "timeout");
        QCOMPARE(queries, 0);

        drives.push_back(FixtureDrive(m_dir->MakeDir(QStringLiteral("b")), QStringLiteral("b")));
        table = "table two";
        QMetaObject::invokeMethod(Find<QTimer>("Timer1"), "timeout");
        QVERIFY(queries >= 1);
        QCOMPARE(Pane(0).DriveBtns().size(), 3);
        QCOMPARE(Pane(1).DriveBtns().size(), 3);
        queries = 0;
        QMetaObject::invokeMethod(Find<QTimer>("Timer1"), "timeout");
        QCOMPARE(queries, 0);
    }

    // A folder on a mount that has no drive button of its own shows its own file system's
    // figures, not those of the drive whose mount point is above it.
    void theDiskLabelIsTheListedFolders()
    {
        if (!m_canMount)
            QSKIP("mounting a tmpfs needs root");
        const QString shm = m_dir->MakeDir(QStringLiteral("shm"));
        QCOMPARE(mount("tmpfs", QFile::encodeName(shm).constData(), "tmpfs", 0, "size=256k"), 0);
        QDir().mkpath(shm + QStringLiteral("/deep"));
        SetDriveSource(
            [] {
                return std::vector<TDrive>{FixtureDrive(QStringLiteral("/"), QStringLiteral("/"))};
            },
            [] { return QByteArray("fixed"); });
        {
            TAppFixture app;
            TPane &pane = Pane(0);
            pane.GetFileList(shm + QStringLiteral("/deep"), QStringLiteral("*.*"));
            double total = 0, free = 0;
            QVERIFY(DiskSpace(QStringLiteral("/"), total, free));
            QVERIFY(total != 262144.0);
            const QString expected =
                QStringLiteral("Total=") + DiskSpaceText(262144.0, 0).first + QStringLiteral(",");
            QVERIFY2(pane.DSLab()->text().startsWith(expected), qPrintable(pane.DSLab()->text()));
            QVERIFY(pane.DriveBtns()[0]->isChecked());
        }
        umount2(QFile::encodeName(shm).constData(), MNT_DETACH);
    }
};

QTEST_MAIN(TestDrives)
#include "tst_gui_drives.moc"
