/*
 * Sets DOS attributes on real files and folders and checks where they end up: in the permission
 * bits, in the raw "user.DOSATTRIB" value, and in the letters made from reading the entry back. A
 * data table gives the starting mode and the expected state, and two further tests change a value
 * already stored and try an entry that does not exist. The test bodies rely on init, which makes
 * the folder named by m_root and skips when the file system cannot hold the attribute.
 */
#include "panes/PaneTexts.h"
#include "platform/Attributes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {
mode_t ModeOf(const QString &path)
{
    // The empty braces zero the structure, so a failed stat yields mode 0 instead of leftover
    // stack bytes.
    struct stat st
    {
    };
    stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

QByteArray StoredText(const QString &path)
{
    char buffer[64];
    const ssize_t n =
        getxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", buffer, sizeof buffer);
    if (n <= 0)
        return QByteArray();
    // The length is passed on, so a terminating zero in the stored value stays visible to the
    // tests.
    return QByteArray(buffer, n);
}

void Chmod(const QString &path, mode_t mode)
{
    QVERIFY(chmod(QFile::encodeName(path).constData(), mode) == 0);
}
} // namespace

class TestAttributes : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_tree = nullptr;
    // Ends with a slash, so entry names are appended directly.
    QString m_root;

    QString MakeEntry(bool folder)
    {
        const QString path = m_root + (folder ? QStringLiteral("dir") : QStringLiteral("file.txt"));
        if (folder) {
            QDir().mkpath(path);
        } else {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
        }
        return path;
    }

private slots:
    void init()
    {
        m_tree = new QTemporaryDir(QStringLiteral(TAVRIX_TEST_TMP "/attr-XXXXXX"));
        QVERIFY(m_tree->isValid());
        m_root = m_tree->path() + QLatin1Char('/');
        // Test folders sit under the build tree so that user extended attributes work.
        const QString probe = MakeEntry(false);
        if (!WriteDosAttrib(probe, 0x20))
            QSKIP("the build tree's file system has no user extended attributes");
        // Without this, a test that makes file.txt would reopen the probe and find 0x20 already
        // stored on it.
        QFile::remove(probe);
    }
    void cleanup()
    {
        if (m_tree)
            for (const QString &p :
                 {m_root + QStringLiteral("file.txt"), m_root + QStringLiteral("dir")})
                chmod(QFile::encodeName(p).constData(), 0755);
        delete m_tree;
        m_tree = nullptr;
    }

    void setsAndReadsBack_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("oldMode");
        QTest::addColumn<unsigned>("attrs");
        QTest::addColumn<int>("newMode");
        QTest::addColumn<QByteArray>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("letters");
        QTest::newRow("nothing on a fresh file")
            << false << 0644 << 0u << 0644 << QByteArray() << "";
        // 0666 without its write bits is 0444. Read-only lives in the mode, so no value is stored.
        QTest::newRow("read-only takes every write bit")
            << false << 0666 << unsigned(faReadOnly) << 0444 << QByteArray() << "R";
        QTest::newRow("clear read-only gives owner write")
            << false << 0444 << 0u << 0644 << QByteArray() << "";
        QTest::newRow("archive and hidden") << false << 0644 << unsigned(faArchive | faHidden)
                                            << 0644 << QByteArray("0x22") << "AH";
        // 0x26 is archive 0x20, system 0x4 and hidden 0x2. Read-only is missing from it and shows
        // as mode 0444.
        QTest::newRow("all four") << false << 0644
                                  << unsigned(faArchive | faSystem | faHidden | faReadOnly) << 0444
                                  << QByteArray("0x26") << "ASHR";
        QTest::newRow("bits on a read-only file")
            << false << 0444 << unsigned(faSystem | faReadOnly) << 0444 << QByteArray("0x4")
            << "SR";
        // The stored 0x30 is the archive bit 0x20 with the folder bit 0x10 added.
        QTest::newRow("folder keeps its bit")
            << true << 0755 << unsigned(faArchive) << 0755 << QByteArray("0x30") << "A";
    }
    void setsAndReadsBack()
    {
        QFETCH(bool, folder);
        QFETCH(int, oldMode);
        QFETCH(unsigned, attrs);
        QFETCH(int, newMode);
        QFETCH(QByteArray, stored);
        QFETCH(QString, letters);
        const QString path = MakeEntry(folder);
        Chmod(path, mode_t(oldMode));
        QVERIFY(SetEntryAttributes(path, attrs));
        QCOMPARE(ModeOf(path), mode_t(newMode));
        QByteArray text = StoredText(path);
        if (text.endsWith('\0'))
            text.chop(1);
        QCOMPARE(text, stored);
        QCOMPARE(AttrLetters(ReadEntryAttributes(path) & ~unsigned(faDirectory)), letters);
    }

    void clearingDropsEveryStoredBit()
    {
        const QString path = MakeEntry(false);
        // 0x126 holds a bit above the low byte as well. Setting archive must leave exactly 0x20,
        // and clearing that writes "0x0" rather than removing the value.
        QVERIFY(WriteDosAttrib(path, 0x126));
        QVERIFY(SetEntryAttributes(path, faArchive));
        QCOMPARE(StoredText(path), QByteArray("0x20", 5));
        QVERIFY(SetEntryAttributes(path, 0));
        QCOMPARE(StoredText(path), QByteArray("0x0", 4));
        QCOMPARE(ReadEntryAttributes(path), 0u);
    }

    void aMissingEntryFails()
    {
        // Cleared first, so that an ENOENT found below comes from this call.
        errno = 0;
        QVERIFY(!SetEntryAttributes(m_root + QStringLiteral("gone.txt"), faArchive));
        QCOMPARE(errno, ENOENT);
    }
};

QTEST_GUILESS_MAIN(TestAttributes)
#include "tst_core_attributes.moc"
