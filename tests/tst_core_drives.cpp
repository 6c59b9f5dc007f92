#include "platform/Mounts.h"

#include <QTest>

namespace {
const char kDesktop[] = "22 1 0:21 / / rw,relatime shared:1 - overlay overlay rw,lowerdir=/a\n"
                        "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
                        "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
                        "25 22 0:19 / /dev rw - devtmpfs udev rw\n"
                        "26 22 8:1 / /boot rw,relatime shared:2 - ext4 /dev/sda1 rw\n"
                        "27 22 8:17 / /media/user/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
                        "28 22 11:0 / /media/cdrom0 ro - iso9660 /dev/sr0 ro\n"
                        "29 22 0:50 / /mnt/share rw - cifs //server/share rw\n"
                        "30 22 0:51 / /mnt/ram rw - tmpfs tmpfs rw\n"
                        "31 22 0:52 / /run rw - tmpfs tmpfs rw\n"
                        "32 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                        "33 22 8:1 /etc/resolv.conf /etc/resolv.conf rw - ext4 /dev/sda1 rw\n"
                        "34 22 2:0 / /mnt/floppy rw - vfat /dev/fd0 rw\n"
                        "35 22 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
                        "36 22 0:60 / /mnt/nfs rw - nfs4 host:/export rw\n"
                        "37 22 8:49 / /srv/usb rw - ext4 /dev/sdd1 rw\n"
                        "38 22 0:70 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                        "garbage line without fields\n";

TDriveProbe FixtureProbe()
{
    TDriveProbe probe;
    probe.isDirectory = [](const QString &p) { return p != QLatin1String("/etc/resolv.conf"); };
    probe.isRemovableDevice = [](const QString &source) {
        return source == QLatin1String("/dev/sdd1");
    };
    probe.label = [](const TMountEntry &e) {
        return e.source == QLatin1String("/dev/sr0") ? QStringLiteral("DATA") : QString();
    };
    return probe;
}
} // namespace

class TestDrives : public QObject
{
    Q_OBJECT
private slots:
    void parserUnescapesAndSkipsMalformedLines()
    {
        const auto mounts = ParseMountInfo(QString::fromUtf8(kDesktop));
        QCOMPARE(mounts.size(), size_t(17));
        QCOMPARE(mounts[5].mountPoint, QStringLiteral("/media/user/USB STICK"));
        QCOMPARE(mounts[5].fsType, QStringLiteral("vfat"));
        QCOMPARE(mounts[5].source, QStringLiteral("/dev/sdb1"));
        QCOMPARE(mounts[11].root, QStringLiteral("/etc/resolv.conf"));
    }

    void drivesOfADesktop()
    {
        const auto drives =
            DrivesFromMounts(ParseMountInfo(QString::fromUtf8(kDesktop)), FixtureProbe());
        struct Expect
        {
            const char *point, *caption;
            int kind;
            const char *hint;
        };
        const Expect expected[] = {
            {"/", "/", dkFixed, "[Жесткий диск]"},
            {"/boot/", "boot", dkFixed, "[Жесткий диск]"},
            {"/data/", "data", dkFixed, "[Жесткий диск]"},
            {"/media/cdrom0/", "cdrom0", dkOptical, "[DATA]"},
            {"/media/user/USB STICK/", "USB STICK", dkRemovable, "[Съемный диск]"},
            {"/mnt/floppy/", "floppy", dkRemovable, "[Гибкий диск 3,5]"},
            {"/mnt/nfs/", "nfs", dkNetwork, "[Сетевой диск]"},
            {"/mnt/ram/", "ram", dkOther, ""},
            {"/mnt/share/", "share", dkNetwork, "[Сетевой диск]"},
            {"/srv/usb/", "usb", dkRemovable, "[Съемный диск]"},
        };
        QCOMPARE(drives.size(), std::size(expected));
        const TDriveProbe probe = FixtureProbe();
        for (size_t i = 0; i < drives.size(); ++i) {
            const TDrive &d = drives[i];
            QCOMPARE(d.mountPoint, QString::fromUtf8(expected[i].point));
            QCOMPARE(d.caption, QString::fromUtf8(expected[i].caption));
            QCOMPARE(d.kind, expected[i].kind);
            TMountEntry e;
            e.source = d.source;
            const auto [hint, kind] = DriveCaptionOf(d, probe.label(e));
            QCOMPARE(hint, QString::fromUtf8(expected[i].hint));
            QCOMPARE(kind, expected[i].kind);
        }
    }

    void containerWithoutRootMountStillHasRoot()
    {
        const auto drives = DrivesFromMounts(
            ParseMountInfo(QStringLiteral("1 0 0:1 / /proc rw - proc proc rw\n"
                                          "2 0 8:1 / /home rw - ext4 /dev/vda1 rw\n"
                                          "3 0 8:2 / /home rw - xfs /dev/vda2 rw\n")),
            FixtureProbe());
        QCOMPARE(drives.size(), size_t(2));
        QCOMPARE(drives[0].mountPoint, QStringLiteral("/"));
        QCOMPARE(drives[0].kind, int(dkFixed));
        QCOMPARE(drives[1].fsType, QStringLiteral("xfs")); // the topmost mount of /home
    }

    void addingADriveChangesTheLetters()
    {
        const QString base = QString::fromUtf8(kDesktop);
        const auto before = DrivesFromMounts(ParseMountInfo(base), FixtureProbe());
        const auto after = DrivesFromMounts(
            ParseMountInfo(
                base + QStringLiteral("40 22 8:65 / /media/user/NEW rw - exfat /dev/sde1 rw\n")),
            FixtureProbe());
        QVERIFY(DriveLettersOf(before) != DriveLettersOf(after));
        QVERIFY(DriveLettersOf(after).contains(QStringLiteral("\n/media/user/NEW/\n")));
        QCOMPARE(DriveLettersOf(before),
                 DriveLettersOf(DrivesFromMounts(ParseMountInfo(base), FixtureProbe())));
    }

    void folderFindsItsDrive_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("index");
        QTest::newRow("root") << "/" << 0;
        QTest::newRow("deep on root") << "/usr/share/" << 0;
        QTest::newRow("mount itself") << "/boot/" << 1;
        QTest::newRow("without slash") << "/boot" << 1;
        QTest::newRow("inside usb") << "/media/user/USB STICK/docs/" << 2;
        QTest::newRow("prefix but not a boundary") << "/bootleg/" << 0;
        QTest::newRow("smb") << "smb://host/share/" << -1;
    }
    void folderFindsItsDrive()
    {
        QFETCH(QString, folder);
        QFETCH(int, index);
        const std::vector<QString> points = {"/", "/boot/", "/media/user/USB STICK/"};
        QCOMPARE(DriveIndexForFolder(points, folder), index);
    }

    void diskSpaceOfRoot()
    {
        double total = 0, free = 0;
        QVERIFY(DiskSpace(QStringLiteral("/"), total, free));
        QVERIFY(total > 0 && free <= total);
        QVERIFY(!DiskSpace(QStringLiteral("/no/such/mount"), total, free));
    }
};

QTEST_GUILESS_MAIN(TestDrives)
#include "tst_core_drives.moc"
