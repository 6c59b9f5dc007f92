#include "CoreSupport.h"
#include "fileops/EntryOps.h"
#include "platform/Mounts.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

namespace {
using CoreSupport::MakeFile;
using CoreSupport::OwnMountNamespace;
using CoreSupport::ReadAll;
} // namespace

// Trashing in folders that are mounts of their own: each goes to the trash of its own mount's
// top folder, as a rename can reach only that.
class TestTrashMounts : public QObject
{
    Q_OBJECT
    bool m_canMount = false;
    QTemporaryDir *m_tree = nullptr;
    QString m_root;
    QStringList m_mounts;

private slots:
    void initTestCase()
    {
        // The mounts live in the test's own mount namespace and vanish with it.
        m_canMount = OwnMountNamespace();
    }
    void init()
    {
        if (!m_canMount)
            QSKIP("mounting needs root");
        QDir().mkpath(QStringLiteral(TAVRIX_TEST_TMP));
        m_tree = new QTemporaryDir(QStringLiteral(TAVRIX_TEST_TMP "/trashm-XXXXXX"));
        QVERIFY(m_tree->isValid());
        m_root = m_tree->path() + QLatin1Char('/');
        // The home trash is on the test tree's file system, the one the bind mounts show.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root + QStringLiteral("xdg")));
    }
    void cleanup()
    {
        for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
            umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
        m_mounts.clear();
        delete m_tree;
        m_tree = nullptr;
    }

    void eachMountUsesItsOwnTopFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tableReadOnce");
        for (const bool once : {false, true}) {
            const char *how = once ? ", one table for the run" : "";
            QTest::addRow("bind of a sub-folder, same file system%s", how) << "bind" << once;
            QTest::addRow("bind below a bind%s", how) << "nested" << once;
            QTest::addRow("tmpfs%s", how) << "tmpfs" << once;
        }
    }
    void eachMountUsesItsOwnTopFolder()
    {
        QFETCH(QString, kind);
        QFETCH(bool, tableReadOnce);
        const QString mnt = m_root + QStringLiteral("mnt");
        QVERIFY(QDir().mkpath(mnt));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("data/sub/deep")));
        if (kind == QLatin1String("tmpfs")) {
            QCOMPARE(mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=64k"), 0);
            m_mounts << mnt;
            QVERIFY(QDir().mkpath(mnt + QStringLiteral("/deep")));
        } else {
            QCOMPARE(mount(QFile::encodeName(m_root + QStringLiteral("data/sub")).constData(),
                           QFile::encodeName(mnt).constData(), nullptr, MS_BIND, nullptr),
                     0);
            m_mounts << mnt;
        }
        QString top = mnt;
        if (kind == QLatin1String("nested")) {
            top = mnt + QStringLiteral("/deep");
            QCOMPARE(mount(QFile::encodeName(m_root + QStringLiteral("data")).constData(),
                           QFile::encodeName(top).constData(), nullptr, MS_BIND, nullptr),
                     0);
            m_mounts << top;
        }
        const QString file = MakeFile(top + QStringLiteral("/in/f.txt"), "data");

        const QByteArray table = MountTableText();
        QVERIFY2(ShellDelete(file, tableReadOnce ? &table : nullptr),
                 qPrintable(qt_error_string(errno)));
        QVERIFY(!QFileInfo::exists(file));
        const QString trash = top + QStringLiteral("/.Trash-") + QString::number(getuid());
        QCOMPARE(ReadAll(trash + QStringLiteral("/files/f.txt")), QByteArray("data"));
        // Outside the home trash the info names the entry relative to the top folder.
        QVERIFY(
            ReadAll(trash + QStringLiteral("/info/f.txt.trashinfo")).contains("\nPath=in/f.txt\n"));
        QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("xdg/Trash/files/f.txt")));
    }

    // A table read before a mount came names the wrong trash: the move fails, the file stays.
    void aStaleTableOnlyFailsTheMove()
    {
        const QByteArray stale = MountTableText();
        const QString mnt = m_root + QStringLiteral("late");
        QVERIFY(QDir().mkpath(mnt));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("data/sub")));
        QCOMPARE(mount(QFile::encodeName(m_root + QStringLiteral("data/sub")).constData(),
                       QFile::encodeName(mnt).constData(), nullptr, MS_BIND, nullptr),
                 0);
        m_mounts << mnt;
        const QString file = MakeFile(mnt + QStringLiteral("/s.txt"), "s");
        QVERIFY(!ShellDelete(file, &stale));
        QCOMPARE(ReadAll(file), QByteArray("s"));
        QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("xdg/Trash/files/s.txt")));
        QVERIFY(QDir(m_root + QStringLiteral("xdg/Trash/info"))
                    .entryList({QStringLiteral("s.txt*")}, QDir::Files)
                    .isEmpty());
        // Read now, the table names the mount's own trash.
        QVERIFY(ShellDelete(file));
        QVERIFY(!QFileInfo::exists(file));
    }

    void theHomeTrashServesItsOwnMount()
    {
        const QString file = MakeFile(m_root + QStringLiteral("plain/g.txt"), "g");
        QVERIFY(ShellDelete(file));
        QCOMPARE(ReadAll(m_root + QStringLiteral("xdg/Trash/files/g.txt")), QByteArray("g"));
    }

    void aMountWhoseTopTakesNoTrashIsReported()
    {
        // A read-only mount of the tree: neither its top folder nor anything under it moves.
        const QString mnt = m_root + QStringLiteral("ro");
        MakeFile(m_root + QStringLiteral("data/h.txt"), "h");
        QVERIFY(QDir().mkpath(mnt));
        const QByteArray native = QFile::encodeName(mnt);
        QCOMPARE(mount(QFile::encodeName(m_root + QStringLiteral("data")).constData(),
                       native.constData(), nullptr, MS_BIND, nullptr),
                 0);
        m_mounts << mnt;
        QCOMPARE(
            mount(nullptr, native.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
            0);
        errno = 0;
        QVERIFY(!ShellDelete(mnt + QStringLiteral("/h.txt")));
        QCOMPARE(errno, EROFS); // the reason reported, not a bare "cross-device link"
        QCOMPARE(ReadAll(mnt + QStringLiteral("/h.txt")), QByteArray("h"));
        QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("xdg/Trash/files/h.txt")));
    }
};

QTEST_GUILESS_MAIN(TestTrashMounts)
#include "tst_core_trash_mounts.moc"
