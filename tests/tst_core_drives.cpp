/*
 * Checks how the text of the mount table becomes a list of drives, and how paths find their mount
 * or drive. ParseMountInfo turns the lines into entries, DrivesFromMounts filters and orders these
 * with the help of a probe, and DriveLettersOf, DriveCaptionOf and DriveIndexForFolder are checked
 * on what comes out. The cases on a fixed table with a fixed probe do not depend on the machine.
 * The others ask the real system, and some mount a small tmpfs in a mount namespace that
 * initTestCase sets up first; without it they skip. SetDriveSource changes state shared by all
 * cases, so cleanup resets it.
 */
#include "CoreSupport.h"
#include "platform/Mounts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using CoreSupport::OwnMountNamespace;

namespace {
// Nineteen well-formed lines and a broken one. The fields are id, parent, device, root inside the
// file system, mount point, options, optional tags, then after the lone "-" the type, source and
// super options. Tests refer to entries by position (5 is the USB stick, 11 is /etc/resolv.conf)
// and by count, so a new line belongs after these and changes the expected numbers.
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
                        "39 22 8:33 /backup /srv/backup rw - ext4 /dev/sdc1 rw\n"
                        "40 22 0:51 /netns /mnt/netns rw - tmpfs tmpfs rw\n"
                        "garbage line without fields\n";

// A probe that answers from the table alone, so no test on kDesktop looks at the real disk or
// devices.
TDriveProbe FixtureProbe()
{
    TDriveProbe probe;
    // The bind mount of /etc/resolv.conf is a single file; this "no" stands for what the real
    // system would say of it.
    probe.isDirectory = [](const QString &p) { return p != QLatin1String("/etc/resolv.conf"); };
    // /srv/usb is ext4 on a plain block device just like /data, so only this answer can make it a
    // removable drive.
    probe.isRemovableDevice = [](const QString &source) {
        return source == QLatin1String("/dev/sdd1");
    };
    // The label is looked up by source alone, which lets drivesOfADesktop ask with an entry that
    // has no other field filled.
    probe.label = [](const TMountEntry &e) {
        return e.source == QLatin1String("/dev/sr0") ? QStringLiteral("DATA") : QString();
    };
    return probe;
}
// Decoding replaces a bad byte with U+FFFD, so "\xff" comes back as three other bytes and the
// comparison fails; valid text survives the round trip unchanged.
bool IsValidUtf8Bytes(const QByteArray &b)
{
    return QString::fromUtf8(b).toUtf8() == b;
}
} // namespace

class TestDrives : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/drives-XXXXXX")};
    // Stays false until the process has a mount namespace of its own; MountTmpfs refuses while it
    // is false, so nothing is mounted where other processes would see it.
    bool m_canMount = false;

    // A small tmpfs of our own mount namespace at \a folder (own bytes).
    bool MountTmpfs(const QByteArray &folder, const char *size)
    {
        // mkdir on the bytes: a name that is not UTF-8 does not survive a QString.
        if (!m_canMount || (mkdir(folder.constData(), 0755) != 0 && errno != EEXIST))
            return false;
        // The size goes to the kernel as an option string such as "size=64k"; the tests compare it
        // with the total that DiskSpace reports.
        return mount("tmpfs", folder.constData(), "tmpfs", 0,
                     (QByteArray("size=") + size).constData()) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Mounts made here vanish with the test's own namespace.
        m_canMount = OwnMountNamespace();
    }

    // Runs even after a check has failed and left its test early. The source set in
    // watchSeesOnlyAChangedTable refers to locals of that test and must not be called once they
    // are gone.
    void cleanup() { SetDriveSource(nullptr); }

    void mountPointsKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("blank") << QByteArray("/mnt/a\\040b") << QByteArray("/mnt/a b");
        QTest::newRow("tab and newline")
            << QByteArray("/mnt/a\\011b\\012c") << QByteArray("/mnt/a\tb\nc");
        // "\134" becomes a backslash and the "040" after it is ordinary text. Unescaping the
        // result a second time would turn it into a blank and name another folder.
        QTest::newRow("backslash") << QByteArray("/mnt/a\\134040") << QByteArray("/mnt/a\\040");
        QTest::newRow("not UTF-8")
            << QByteArray("/mnt/bad\xff\xfe") << QByteArray("/mnt/bad\xff\xfe");
        QTest::newRow("Cyrillic") << QByteArray("/media/\xd0\x94\xd0\xb8\xd1\x81\xd0\xba")
                                  << QByteArray("/media/\xd0\x94\xd0\xb8\xd1\x81\xd0\xba");
        // An escape is a backslash with three octal digits; with only two the characters stay as
        // they are.
        QTest::newRow("short escape kept") << QByteArray("/mnt/x\\04") << QByteArray("/mnt/x\\04");
    }
    void mountPointsKeepTheirBytes()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, bytes);
        const auto mounts = ParseMountInfo("50 22 8:1 / " + field + " rw - ext4 /dev/sda1 rw\n");
        QCOMPARE(mounts.size(), size_t(1));
        QCOMPARE(mounts[0].nativeMountPoint, bytes);
        // The text form is compared only where text can hold the name; for other bytes
        // nativeMountPoint is the one to rely on.
        if (IsValidUtf8Bytes(bytes))
            QCOMPARE(mounts[0].mountPoint, QString::fromUtf8(bytes));
        // The table has no line for "/", so a root drive is added in front (see
        // containerWithoutRootMountStillHasRoot) and the mount under test is the last one.
        const auto drives = DrivesFromMounts(mounts, TDriveProbe());
        QCOMPARE(drives.back().nativeMountPoint, bytes + '/');
    }

    void realMountWithAnOddNameIsUsable()
    {
        // The kernel writes the blank and the backslash of this name as octal escapes and the byte
        // 0xff as it is, so one name tries both ways.
        const QByteArray folder = QFile::encodeName(m_dir.path()) + "/odd name\\\xff";
        if (!MountTmpfs(folder, "64k"))
            QSKIP("mounting a tmpfs needs root");
        // Read after the mount, otherwise the new line would not be in it.
        const QByteArray table = MountTableText();
        bool found = false;
        for (const TMountEntry &m : ParseMountInfo(table))
            found = found || m.nativeMountPoint == folder;
        QVERIFY2(found, table.constData());
        // The path below the mount does not exist: the answer comes from comparing names with the
        // table, not from looking at the disk.
        QCOMPARE(MountPointOf(folder + "/sub/file", table), folder);
        double total = 0, free = 0;
        QVERIFY(DiskSpace(MountPointOf(folder + "/x", table), total, free));
        // 64k is 65536 bytes, a total that shows the figure belongs to the tmpfs and not to the
        // disk that holds its folder.
        QCOMPARE(total, 65536.0);
        umount2(folder.constData(), MNT_DETACH);
    }

    void mountPointOfAPath_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("point");
        QTest::newRow("on root") << QByteArray("/usr/bin/ls") << QByteArray("/");
        QTest::newRow("in a mount") << QByteArray("/data/x/y") << QByteArray("/data");
        QTest::newRow("the mount itself") << QByteArray("/data") << QByteArray("/data");
        // "/database" begins with "/data", but the next character is not "/", so the path belongs
        // to the root mount.
        QTest::newRow("not at a boundary") << QByteArray("/database/x") << QByteArray("/");
        // A bind mount of a sub-folder is no drive in drivesOfADesktop, yet a path in it must
        // still lead to that mount point.
        QTest::newRow("bind of a sub-folder")
            << QByteArray("/srv/backup/f") << QByteArray("/srv/backup");
        QTest::newRow("escaped blank")
            << QByteArray("/media/user/USB STICK/f") << QByteArray("/media/user/USB STICK");
    }
    void mountPointOfAPath()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, point);
        QCOMPARE(MountPointOf(path, kDesktop), point);
    }

    // A call on a network mount can hang when its server is gone, so the probe must not be asked
    // about such a mount, which is listed all the same.
    void networkMountsAreNotTouched()
    {
        TDriveProbe probe = FixtureProbe();
        QStringList asked;
        probe.isDirectory = [&asked](const QString &p) {
            asked.append(p);
            return true;
        };
        const auto drives = DrivesFromMounts(ParseMountInfo(QByteArray(kDesktop)), probe);
        // Without this the two checks below would also pass if the probe were never called.
        QVERIFY(!asked.isEmpty());
        QVERIFY(!asked.contains(QStringLiteral("/mnt/nfs")));
        QVERIFY(!asked.contains(QStringLiteral("/mnt/share")));
        QCOMPARE(DriveLettersOf(drives).count(QStringLiteral("/mnt/nfs/")), 1);
    }

    void watchSeesOnlyAChangedTable()
    {
        std::vector<TDrive> fixture =
            DrivesFromMounts(ParseMountInfo(QByteArray(kDesktop)), FixtureProbe());
        int queries = 0;
        // The lambda returns a copy of the fixture as it is at the time of the call, so the
        // pop_back below shows up at the next query.
        SetDriveSource([&] {
            ++queries;
            return fixture;
        });
        TMountWatch watch;
        // With nothing seen before, the first question counts as a change; this is why a fresh
        // watch says yes and then no.
        QVERIFY(watch.Changed());
        QVERIFY(!watch.Changed());
        fixture.pop_back();
        QVERIFY(watch.Changed());
        QVERIFY(!watch.Changed());
        // Four calls of Changed, four queries: a call asks the source exactly once.
        QCOMPARE(queries, 4);
        // Back to the real mount table before the second watch is made, which must notice a true
        // mount and its removal.
        SetDriveSource(nullptr);

        TMountWatch system;
        QVERIFY(system.Changed());
        QVERIFY(!system.Changed());
        const QByteArray folder = QFile::encodeName(m_dir.path()) + "/watched";
        if (!MountTmpfs(folder, "16k"))
            QSKIP("mounting a tmpfs needs root");
        QVERIFY(system.Changed());
        QVERIFY(!system.Changed());
        umount2(folder.constData(), MNT_DETACH);
        QVERIFY(system.Changed());
    }

    // Asks for a folder two levels below the mount point: 256k is 262144 bytes, and the total of
    // "/" must be another, so the figure is not that of the root file system.
    void diskSpaceOfTheFolderItself()
    {
        const QByteArray folder = QFile::encodeName(m_dir.path()) + "/shm";
        if (!MountTmpfs(folder, "256k"))
            QSKIP("mounting a tmpfs needs root");
        QDir().mkpath(QFile::decodeName(folder) + QStringLiteral("/deep/er"));
        double total = 0, free = 0, rootTotal = 0, rootFree = 0;
        QVERIFY(DiskSpace(QFile::decodeName(folder) + QStringLiteral("/deep/er/"), total, free));
        QCOMPARE(total, 262144.0);
        QVERIFY(DiskSpace(QStringLiteral("/"), rootTotal, rootFree));
        QVERIFY(rootTotal != total);
        umount2(folder.constData(), MNT_DETACH);
    }

    void parserUnescapesAndSkipsMalformedLines()
    {
        const auto mounts = ParseMountInfo(QString::fromUtf8(kDesktop));
        // The parser keeps every well-formed line, /proc and the like included, and drops only the
        // one without fields; choosing drives is left to DrivesFromMounts.
        QCOMPARE(mounts.size(), size_t(19));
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
        // Ten of the nineteen mounts remain, ordered by mount point and not by table order. System
        // mounts, the snap image, the single file and the two mounts of a sub-folder (/srv/backup,
        // /mnt/netns) are gone.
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
            // A label takes the place of the general wording, so the disc reads "[DATA]"; the kind
            // handed back must agree with the one stored in the drive.
            const auto [hint, kind] = DriveCaptionOf(d, probe.label(e));
            QCOMPARE(hint, QString::fromUtf8(expected[i].hint));
            QCOMPARE(kind, expected[i].kind);
        }
    }

    // In a container the table may have no line for "/"; a fixed root drive is supplied all the
    // same. /home is mounted twice and the later line wins, as it covers the earlier one.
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
        // kDesktop ends in a line break, so the appended text starts a line of its own.
        const auto after = DrivesFromMounts(
            ParseMountInfo(
                base + QStringLiteral("40 22 8:65 / /media/user/NEW rw - exfat /dev/sde1 rw\n")),
            FixtureProbe());
        QVERIFY(DriveLettersOf(before) != DriveLettersOf(after));
        // Each mount point stands between line breaks, so a search for a whole line cannot hit a
        // part of a longer path.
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
        // "/" is a prefix of any local path, so the longest fitting point has to win: "/boot/"
        // gives 1, not 0.
        const std::vector<QString> points = {"/", "/boot/", "/media/user/USB STICK/"};
        QCOMPARE(DriveIndexForFolder(points, folder), index);
    }

    void diskSpaceOfRoot()
    {
        double total = 0, free = 0;
        QVERIFY(DiskSpace(QStringLiteral("/"), total, free));
        QVERIFY(total > 0 && free <= total);
        // A folder that does not exist is a failure and not a disk of size zero.
        QVERIFY(!DiskSpace(QStringLiteral("/no/such/mount"), total, free));
    }
};

QTEST_GUILESS_MAIN(TestDrives)
#include "tst_core_drives.moc"
