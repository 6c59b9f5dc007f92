// The folder count of the properties window: deep trees under a low descriptor limit, and
// folders it cannot read, which make the totals short and say so.
#include "CoreSupport.h"
#include "WithoutReadRights.h"

#include "fileops/FolderSize.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// \a depth nested folders "d" under \a root, the deepest holding a file of \a size bytes. Made
// by descriptors, so the depth is not bound by the length of a path.
bool MakeDeepTree(const QString &root, int depth, qint64 size)
{
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        if (::mkdirat(fd, "d", 0755) != 0) {
            ::close(fd);
            return false;
        }
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // The parent is closed once its child is open, so no more than two descriptors are held at
        // any depth. A failed openat makes fd -1, which ends the loop and is reported below.
        fd = child;
    }
    if (fd < 0)
        return false;
    const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0)
        return false;
    const bool ok = ::ftruncate(file, size) == 0;
    ::close(file);
    return ok;
}

// Lowers the soft descriptor limit for as long as it lives.
class TDescriptorLimit
{
public:
    // Only the soft limit is lowered. The hard limit is passed on as it was, so the destructor can
    // raise the soft one again without any special right.
    explicit TDescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = soft;
        m_ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool IsValid() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};
} // namespace

class TestCoreFolderSize : public QObject
{
    Q_OBJECT
private slots:
    void deepTreeUnderALowDescriptorLimit()
    {
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/foldersize-XXXXXX"));
        QVERIFY(dir.isValid());
        QVERIFY(MakeDeepTree(dir.path(), 1500, 12345));
        TFolderTotals totals;
        {
            // The tree is made before the limit falls, and the block raises the limit again before
            // the checks. With 256 descriptors and 1500 levels, a count that kept one open for
            // each level would run out.
            const TDescriptorLimit limit(256);
            QVERIFY(limit.IsValid());
            totals = TFolderSizeThread(dir.path()).Count();
        }
        QCOMPARE(totals.bytes, qint64(12345));
        QCOMPARE(totals.files, qint64(1));
        // The root itself is not counted: 1500 nested folders give 1500, not 1501.
        QCOMPARE(totals.folders, qint64(1500));
        QVERIFY(totals.complete);
    }

    void unreadableFolderMakesTheTotalsShort_data()
    {
        QTest::addColumn<QString>("locked"); // the folder made unreadable
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("folders");
        QTest::addColumn<bool>("complete");
        // The sizes 100, 10 and 1 add up differently for each set of files reached, so the byte
        // total tells which ones were counted: 111 is all three.
        QTest::newRow("all readable") << QString() << qint64(111) << qint64(3) << qint64(2) << true;
        // A folder that cannot be read still counts as a folder, since its parent lists it; what
        // is inside is lost. Locking a leaves top alone: 100 bytes, one file, one folder.
        QTest::newRow("a sub-folder") << "a" << qint64(100) << qint64(1) << qint64(1) << false;
        QTest::newRow("a deeper one") << "a/b" << qint64(110) << qint64(2) << qint64(2) << false;
    }
    void unreadableFolderMakesTheTotalsShort()
    {
        QFETCH(QString, locked);
        QFETCH(qint64, bytes);
        QFETCH(qint64, files);
        QFETCH(qint64, folders);
        QFETCH(bool, complete);
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/foldersize-XXXXXX"));
        QVERIFY(dir.isValid());
        CoreSupport::MakeFile(dir.filePath(QStringLiteral("top")), QByteArray(100, 't'));
        CoreSupport::MakeFile(dir.filePath(QStringLiteral("a/in-a")), QByteArray(10, 'a'));
        CoreSupport::MakeFile(dir.filePath(QStringLiteral("a/b/in-b")), QByteArray(1, 'b'));
        const QByteArray lockedPath = QFile::encodeName(dir.filePath(locked));
        if (!locked.isEmpty())
            QCOMPARE(::chmod(lockedPath.constData(), 0), 0);
        TFolderTotals totals;
        {
            // Permission bits do not stop root from reading, so mode 0 alone would prove nothing
            // there; the count runs while this object lives.
            const TWithoutReadRights asUser;
            QVERIFY(asUser.IsValid());
            totals = TFolderSizeThread(dir.path()).Count();
        }
        // The mode comes back before the first comparison: a failed QCOMPARE leaves the function
        // at once, and an ordinary user's QTemporaryDir could then not empty the folder.
        if (!locked.isEmpty())
            ::chmod(lockedPath.constData(), 0755);
        QCOMPARE(totals.bytes, bytes);
        QCOMPARE(totals.files, files);
        QCOMPARE(totals.folders, folders);
        QCOMPARE(totals.complete, complete);
    }
};

QTEST_GUILESS_MAIN(TestCoreFolderSize)
#include "tst_core_foldersize.moc"
