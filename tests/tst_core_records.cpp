/*
 * Checks how the records of a TMyList are written to a file and read back. A record is one line:
 * the caption, then the subitems, with byte 0x05 after each field and CR LF at the end. The tests
 * compare raw bytes on the saving side and feed handmade bytes to the loading side, so an error
 * made equally in both directions would still show. Failures differ by direction: saving into a
 * missing folder passes silently, while loading something unreadable throws.
 */
#include "CoreSupport.h"

#include "components/TMyList.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
using CoreSupport::ReadAll;
// A failed QVERIFY returns from this helper only, though the test is still marked failed. The file
// is flushed and closed when f goes out of scope, so callers can read it at once.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/records-XXXXXX")};
    // Only joins the path; nothing is created.
    QString File(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

private slots:
    void roundTripKeepsFieldsAndWritesTheFormat()
    {
        TMyList list(nullptr, QStringLiteral("FastRunLst"));
        TMyListItem *a = list.Items().Add();
        a->Caption = QStringLiteral("Редактор");
        a->Subitems = {QStringLiteral("/usr/bin/editor"), QStringLiteral("/home/user/a b.txt")};
        // Set to a value other than 0 to show that the file does not carry it: the loaded item has
        // 0.
        a->imageIndex = 7;
        TMyListItem *b = list.Items().Add();
        b->Caption = QStringLiteral("B");
        TMyListItem *c = list.Items().Add();
        c->Caption = QStringLiteral("C");
        // An empty subitem must keep its place. It is written as a bare 0x05, giving two in a row
        // after C, and loads back as an empty string before x.
        c->Subitems = {QString(), QStringLiteral("x")};
        const QString path = File(QStringLiteral("FastRun.lst"));
        list.Items().SaveToFile(path);

        const QByteArray expected =
            QByteArray("Редактор\x05/usr/bin/editor\x05/home/user/a b.txt\x05\r\n") + "B\x05\r\n" +
            "C\x05\x05x\x05\r\n";
        QCOMPARE(ReadAll(path), expected);

        TMyList loaded;
        // Loading replaces what the list held: the count below is 3, not 4.
        loaded.Items().Add()->Caption = QStringLiteral("old");
        loaded.Items().LoadFromFile(path);
        QCOMPARE(loaded.Count(), 3);
        QCOMPARE(loaded.Items()[0]->Caption, a->Caption);
        QCOMPARE(loaded.Items()[0]->Subitems, a->Subitems);
        QCOMPARE(loaded.Items()[0]->imageIndex, 0);
        QCOMPARE(loaded.Items()[1]->Caption, QStringLiteral("B"));
        QVERIFY(loaded.Items()[1]->Subitems.isEmpty());
        QCOMPARE(loaded.Items()[2]->Subitems, (QStringList{QString(), QStringLiteral("x")}));
    }

    // firstSubCount is the number of subitems of the first record only.
    void loadTakesEveryLineAsARecord_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("firstSubCount");
        // The empty line is not skipped; it becomes a record with an empty caption.
        QTest::newRow("empty line in the middle")
            << QByteArray("A\x05\r\n\r\nB\x05x\x05\r\n") << QStringList{"A", "", "B"} << 0;
        // Text counts as a field only once 0x05 ends it, so this line still makes a record, but
        // its caption is empty.
        QTest::newRow("no field end") << QByteArray("plain text\r\n") << QStringList{""} << 0;
        // A lone LF or CR ends a line too, and the last record needs no line end: A gets the
        // subitem y, then B and C follow.
        QTest::newRow("LF and CR line ends")
            << QByteArray("A\x05y\x05\nB\x05\rC\x05") << QStringList{"A", "B", "C"} << 1;
        QTest::newRow("trailing text dropped")
            << QByteArray("A\x05x\x05tail\r\n") << QStringList{"A"} << 1;
        // These bytes are not valid UTF-8, so they are read as windows-1251.
        QTest::newRow("windows-1251 file") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\x05\r\n")
                                           << QStringList{QStringLiteral("Привет")} << 0;
    }
    void loadTakesEveryLineAsARecord()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, captions);
        QFETCH(int, firstSubCount);
        const QString path = File(QStringLiteral("in.lst"));
        WriteAll(path, content);
        TMyList list;
        list.Items().LoadFromFile(path);
        QStringList got;
        for (int i = 0; i < list.Count(); ++i)
            got << list.Items()[i]->Caption;
        // Compared first, since a mismatch returns before the next line takes item 0 of a list
        // that could be empty.
        QCOMPARE(got, captions);
        QCOMPARE(list.Items()[0]->Subitems.size(), firstSubCount);
    }

    void savingAnEmptyListOrIntoAMissingFolderWritesNothing()
    {
        const QString path = File(QStringLiteral("keep.lst"));
        WriteAll(path, "old\x05\r\n");
        TMyList list;
        list.Items().Add()->Caption = QStringLiteral("x");
        // Leaves a list that was filled and then emptied. Saving it keeps the old file, so
        // emptying a list does not empty its file.
        list.Items().Delete(0);
        list.Items().SaveToFile(path);
        QCOMPARE(ReadAll(path), QByteArray("old\x05\r\n"));

        list.Items().Add()->Caption = QStringLiteral("x");
        const QString missing = File(QStringLiteral("no/such/folder/x.lst"));
        // No exception is expected, and the missing folders are not created.
        list.Items().SaveToFile(missing);
        QVERIFY(!QFile::exists(missing));
    }

    void unreadableFileIsAnError()
    {
        // A folder in the file's place cannot be read even by root.
        const QString path = File(QStringLiteral("folder.lst"));
        QVERIFY(QDir().mkpath(path));
        TMyList list;
        QVERIFY_THROWS_EXCEPTION(ETavrixError, list.Items().LoadFromFile(path));
    }

    void assignCopiesCaptionAndSubitemsOnly()
    {
        TMyListItem a, b;
        a.Caption = QStringLiteral("a");
        a.Subitems = {QStringLiteral("1")};
        a.imageIndex = 5;
        b.imageIndex = 2;
        b.Assign(&a);
        QCOMPARE(b.Caption, QStringLiteral("a"));
        QCOMPARE(b.Subitems, a.Subitems);
        // The target keeps its own index 2; the source's 5 is not taken.
        QCOMPARE(b.imageIndex, 2);
        // Assigning null changes nothing and does not clear the item.
        b.Assign(nullptr);
        QCOMPARE(b.Caption, QStringLiteral("a"));
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_core_records.moc"
