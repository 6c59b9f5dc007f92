/*
 * Builds folders, files, pipes and links on disk, or pane entries in memory, and checks with Qt
 * Test how they are read, sorted and shown as text. In the disk tests ReadFolder turns a folder
 * into unsorted entries, SortPaneEntries may then order them by a column, and captions or texts
 * are compared with an expected list. Other tests call the mask, size, date, attribute, name and
 * icon functions directly. The helpers ahead of the class make entries, write files and flatten a
 * listing into strings. Between tests only an icon list and one temporary directory are shared, so
 * a test can also run alone.
 */
#include "panes/FolderReader.h"
#include "panes/PaneCompare.h"
#include "panes/PaneTexts.h"
#include "platform/Attributes.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <random>

namespace {
// An entry from the texts a listing would show: "12 KB", attribute letters.
TPaneEntry Entry(const QString &caption,
                 const QString &size = {},
                 const QString &attrs = {},
                 bool folder = false)
{
    TPaneEntry e;
    e.caption = caption;
    e.kind = folder ? TEntryKind::Folder : TEntryKind::File;
    // Drops the " KB" and adds 100 bytes, so the size is not a whole number of kilobytes: "12 KB"
    // becomes 12 * 1024 + 100 = 12388. An empty text gives 0 bytes.
    e.size = size.isEmpty() ? 0 : size.chopped(3).toLongLong() * 1024 + 100;
    // A letter other than A, S or H counts as read-only, so a typing slip in a test's text sets
    // that bit instead of failing.
    for (const QChar c : attrs)
        e.attrs |= c == 'A' ? faArchive : c == 'S' ? faSystem : c == 'H' ? faHidden : faReadOnly;
    return e;
}
QStringList Captions(const std::vector<TPaneEntry> &entries)
{
    QStringList list;
    for (const TPaneEntry &e : entries)
        list << e.caption;
    return list;
}
void Touch(const QString &path, const QByteArray &content = {})
{
    // Creates the missing parent folders too, so a test can write "shut/a.txt" without making
    // "shut" first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY returns from this function only. A failed open marks the test as failed, but the
    // calling test carries on with its next line.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
// One line per entry of a listing: caption, kind, size, date and attribute texts.
QStringList Lines(const std::vector<TPaneEntry> &entries)
{
    // The kind is written as its enum number and a missing text leaves its place empty, so a file
    // without details reads "a.txt|0|||". Renumbering TEntryKind would change these lines.
    QStringList lines;
    for (const TPaneEntry &e : entries)
        lines << QStringList{e.caption, QString::number(int(e.kind)), e.SubText(0), e.SubText(2),
                             e.SubText(3)}
                     .join(QLatin1Char('|'));
    return lines;
}

// Lists a folder as a user without any rights of the owner: as root, in a child that takes
// the user "nobody", since root may enter every folder.
QStringList ListAsStranger(const QString &folder, TShellIconList &icons)
{
    // An ordinary user needs no child: the caller's folder has mode 0444, which denies entering to
    // its owner as well.
    if (geteuid() != 0) {
        TFolderListing listing = ReadFolder(folder, QStringLiteral("*.*"), icons, 0);
        SortPaneEntries(listing.entries, 0);
        return Lines(listing.entries);
    }
    // The child has its own copy of memory after fork, so its listing can come back only as text
    // through this pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return {QStringLiteral("no pipe")};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group has to change first; once the user is no longer root, setgid would be refused.
        // Exit code 3 tells the parent that the rights were not given up.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        TFolderListing listing = ReadFolder(folder, QStringLiteral("*.*"), icons, 0);
        SortPaneEntries(listing.entries, 0);
        const QByteArray out = Lines(listing.entries).join(QLatin1Char('\n')).toUtf8();
        // Leaves with _exit so that the child neither returns into the test run nor flushes output
        // buffers copied from the parent. A short or failed write becomes exit code 4.
        _exit(write(fds[1], out.constData(), out.size()) == out.size() ? 0 : 4);
    }
    // The parent must close its own writing end, or the read loop below would never see the end of
    // the data.
    close(fds[1]);
    QByteArray out;
    char buffer[4096];
    ssize_t n = 0;
    // Reads to the end before waiting for the child. The other way round, a listing larger than
    // the pipe's buffer would block the child in write and the parent in waitpid.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Covers a child ended by a signal as well as codes 3 and 4. The text cannot equal an expected
    // listing, so the caller's comparison fails and shows it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("child failed")};
    return QString::fromUtf8(out).split(QLatin1Char('\n'));
}
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in "_data" is not a test
// itself: it fills a table, and the slot of the same name without the ending runs once for each
// row, taking the columns by name with QFETCH. A column name must therefore match the QFETCH
// variable in both spelling and type.
class TestListing : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/listing-XXXXXX")};
    // Ends in a slash so that a name can be appended directly.
    QString Folder() const { return m_dir.path() + QLatin1Char('/'); }
    // Shared by the tests that read folders, so its contents grow during a run. The test that
    // counts icons makes a list of its own for that reason.
    TShellIconList m_icons;

private slots:
    void maskParts_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::newRow("*.txt") << "*.txt"
                               << ""
                               << "txt";
        // The star is dropped from the name part, and an extension of "*" comes out empty, which
        // means no restriction.
        QTest::newRow("abc*.*") << "abc*.*"
                                << "abc"
                                << "";
        // The character before the dot is cut off even when it is not a star, so "readme" becomes
        // "readm".
        QTest::newRow("readme.txt") << "readme.txt"
                                    << "readm"
                                    << "txt";
        // Without a dot the last character is taken as the extension and the name part stays
        // empty. The next row, "abc*", ends in a star and so leaves both parts empty.
        QTest::newRow("abc") << "abc"
                             << ""
                             << "c";
        QTest::newRow("abc*") << "abc*"
                              << ""
                              << "";
        QTest::newRow("upper") << "*.TXT"
                               << ""
                               << "txt";
        // Lower-casing has to work beyond ASCII, for the name and for the extension.
        QTest::newRow("cyrillic") << "ОТЧЕТ*.ДОК"
                                  << "отчет"
                                  << "док";
        // Only the star is special; a question mark stays in the extension as an ordinary
        // character.
        QTest::newRow("question mark literal") << "*.t?t"
                                               << ""
                                               << "t?t";
    }
    void maskParts()
    {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        const TMaskParts parts = MaskParts(mask);
        QCOMPARE(parts.name, name);
        QCOMPARE(parts.ext, ext);
    }

    void listingFiltersByMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("files");
        // Written in the order of the name sort, since the test sorts by column 0 before it
        // compares.
        const QStringList all = {"abc.doc", "data", "notes.txt2", "Report.TXT"};
        QTest::newRow("*.*") << "*.*" << all;
        QTest::newRow("*") << "*" << all;
        QTest::newRow("empty") << "" << all;
        // The extension part may stand anywhere in a file's extension, without regard to case:
        // "txt" is found in "txt2" and in "TXT".
        QTest::newRow("*.txt") << "*.txt" << QStringList{"notes.txt2", "Report.TXT"};
        QTest::newRow("*.TXT") << "*.TXT" << QStringList{"notes.txt2", "Report.TXT"};
        // With an empty extension part the name part decides, and it too may stand anywhere in the
        // name: "data" holds an "a", while "notes" and "Report" do not.
        QTest::newRow("a*.*") << "a*.*" << QStringList{"abc.doc", "data"};
        QTest::newRow("*.doc") << "*.doc" << QStringList{"abc.doc"};
        QTest::newRow("*.exe") << "*.exe" << QStringList{};
        // Once there is an extension part it decides alone. Neither listed name holds "readm", yet
        // both are expected.
        QTest::newRow("readme.txt") << "readme.txt" << QStringList{"notes.txt2", "Report.TXT"};
        QTest::newRow("abc: extension holds c") << "abc" << QStringList{"abc.doc"};
    }
    void listingFiltersByMask()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, files);
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/mask-XXXXXX"));
        const QString folder = dir.path() + QLatin1Char('/');
        // Folders are not subject to the mask, so "Docs" is expected in every row, even for
        // "*.exe", where no file matches.
        QDir().mkdir(folder + QStringLiteral("Docs"));
        for (const char *name : {"Report.TXT", "notes.txt2", "abc.doc", "data"})
            Touch(folder + QString::fromLatin1(name));
        // The mask goes through NormaliseMask first, which lets the empty mask list everything. 99
        // is a marker for the parent entry's icon and is looked for below.
        TFolderListing listing = ReadFolder(folder, NormaliseMask(mask), m_icons, 99);
        QVERIFY(listing.exists && listing.readable);
        SortPaneEntries(listing.entries, 0);
        QCOMPARE(Captions(listing.entries), QStringList({"[..]", "Docs"}) + files);
        QCOMPARE(listing.entries[0].imageIndex, 99);
        // Text 4 is a sort key rather than a shown column: the parent and folders carry a "!" in
        // front of the caption.
        QCOMPARE(listing.entries[0].SubText(4), QStringLiteral("![..]"));
        QCOMPARE(listing.entries[1].SubText(4), QStringLiteral("!Docs"));
        QVERIFY(listing.entries[1].SubText(0).isEmpty());
    }

    void rootHasNoParentEntryAndMissingFolderIsReported()
    {
        TFolderListing root = ReadFolder(QStringLiteral("/"), QStringLiteral("*.*"), m_icons, 0);
        QVERIFY(root.exists);
        QVERIFY(!Captions(root.entries).contains(QStringLiteral("[..]")));
        const TFolderListing gone =
            ReadFolder(Folder() + QStringLiteral("vanished/"), QStringLiteral("*.*"), m_icons, 0);
        QVERIFY(!gone.exists);
        // A path that exists but is a file must be reported like a missing folder, not as an empty
        // one.
        Touch(Folder() + QStringLiteral("plainfile"));
        QVERIFY(
            !ReadFolder(Folder() + QStringLiteral("plainfile"), QStringLiteral("*.*"), m_icons, 0)
                 .exists);
    }

    void entryTexts()
    {
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/texts-XXXXXX"));
        const QString folder = dir.path() + QLatin1Char('/');
        // One byte short of a kilobyte shows that sizes are cut, not rounded: 1023 / 1024 gives "0
        // KB".
        Touch(folder + QStringLiteral("small"), QByteArray(1023, 'x'));
        Touch(folder + QStringLiteral("kb"), QByteArray(2048, 'x'));
        Touch(folder + QStringLiteral(".hidden"));
        Touch(folder + QStringLiteral("ro"));
        QFile::setPermissions(folder + QStringLiteral("ro"), QFileDevice::ReadOwner);
        Touch(folder + QStringLiteral("dos"));
        // The three bits together should show as "ASH". The result is kept because the file system
        // may refuse extended attributes; the check is then skipped with a warning instead of
        // failing.
        const bool xattrs = WriteDosAttrib(folder + QStringLiteral("dos"), 0x20 | 0x04 | 0x02);
        QVERIFY(mkfifo(QFile::encodeName(folder + QStringLiteral("pipe")).constData(), 0644) == 0);
        TFolderListing listing = ReadFolder(folder, QStringLiteral("*.*"), m_icons, 0);
        // The listing is not sorted here, so entries are looked up by caption and not by position.
        QHash<QString, TPaneEntry> byName;
        for (const TPaneEntry &e : listing.entries)
            byName.insert(e.caption, e);
        QCOMPARE(byName[QStringLiteral("small")].SubText(0), QStringLiteral("0 KB"));
        QCOMPARE(byName[QStringLiteral("kb")].SubText(0), QStringLiteral("2 KB"));
        QCOMPARE(byName[QStringLiteral(".hidden")].SubText(3), QStringLiteral("H"));
        QCOMPARE(byName[QStringLiteral("ro")].SubText(3), QStringLiteral("R"));
        // A pipe is no regular file, and such special files are shown with the system letter.
        QCOMPARE(byName[QStringLiteral("pipe")].SubText(3), QStringLiteral("S"));
        QCOMPARE(byName[QStringLiteral("small")].SubText(3), QString());
        QVERIFY(byName[QStringLiteral("small")].SubText(1).isEmpty());
        if (xattrs)
            QCOMPARE(byName[QStringLiteral("dos")].SubText(3), QStringLiteral("ASH"));
        else
            qWarning("no user extended attributes on the build tree's file system");
    }

    void sizeTextOfLargeFiles()
    {
        // 5 * 1024 * 1024 = 5242880 KB. The byte count does not fit in 32 bits, so a narrower type
        // on the way would show here.
        QCOMPARE(SizeText(5LL * 1024 * 1024 * 1024), QStringLiteral("5242880 KB"));
        long long v = 0;
        // Reads back the number of kilobytes as shown, not the number of bytes.
        QVERIFY(SizeTextValue(QStringLiteral("5242880 KB"), v));
        QCOMPARE(v, 5242880LL);
        // An empty text is refused rather than read as 0, so a missing size stays distinct from a
        // size of zero.
        QVERIFY(!SizeTextValue(QString(), v));
    }

    void attributeLettersInOrder()
    {
        // The bits are given in another order than the letters; the output order is fixed as A, S,
        // H, R. The directory bit has no letter of its own.
        QCOMPARE(AttrLetters(faReadOnly | faHidden | faSystem | faArchive | faDirectory),
                 QStringLiteral("ASHR"));
        QCOMPARE(AttrLetters(faHidden | faArchive), QStringLiteral("AH"));
        QCOMPARE(AttrLetters(faDirectory), QString());
        unsigned bits = 0;
        // The value is the text up to the zero byte, and the two bytes after it must be ignored.
        // The length 7 is passed because the literal holds a zero byte, where a plain C string
        // would end.
        QVERIFY(ParseDosAttrib(QByteArray("0x22\0\x01\x02", 7), bits));
        QCOMPARE(bits, 0x22u);
        QVERIFY(!ParseDosAttrib(QByteArray("garbage"), bits));
    }

    void dateTextsReadBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("ru_RU") << "ru_RU";
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
    }
    void dateTextsReadBack()
    {
        QFETCH(QString, locale);
        const TDateTexts dates{QLocale(locale)};
        // The odd second matters: 14:07:33 must come back as 14:07:32, which shows that the text
        // keeps even seconds only.
        const QDateTime odd(QDate(2024, 3, 9), QTime(14, 7, 33));
        const std::int64_t utc = odd.toSecsSinceEpoch();
        const QString text = dates.Text(utc);
        std::int64_t moment = 0;
        QVERIFY2(dates.Parse(text, moment), qPrintable(text));
        QCOMPARE(moment, TDateTexts::DisplayedMoment(utc));
        // Cut to an even second.
        QCOMPARE(moment % 2, 0);
        // Seconds 33 and 32 fall on the same displayed moment, 32. Rounding up would turn 33 into
        // 34 and break this.
        QCOMPARE(TDateTexts::DisplayedMoment(utc), TDateTexts::DisplayedMoment(utc - 1));
        // Midnight leaves the time out.
        const QDateTime midnight(QDate(2023, 12, 31), QTime(0, 0, 0));
        const QString dayOnly = dates.Text(midnight.toSecsSinceEpoch());
        QCOMPARE(dayOnly, QLocale(locale).toString(
                              midnight.date(), QLocale(locale).dateFormat(QLocale::ShortFormat)));
        // A text without a time must still parse, and gives midnight of that day.
        QVERIFY(dates.Parse(dayOnly, moment));
        QCOMPARE(moment, TDateTexts::DisplayedMoment(midnight.toSecsSinceEpoch()));
        QVERIFY(!dates.Parse(QString(), moment));
    }

    void diskSpaceTexts_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("free");
        QTest::addColumn<QString>("label");
        // The Gb divisor is 1074790400: 80000000000 / 1074790400 = 74.43. The unit is chosen from
        // the total and used for both figures.
        QTest::newRow("Gb") << 80000000000.0 << 1074790400.0 << "Total=74.43Gb, Free=1.00Gb";
        // The total has to exceed the divisor to be shown in Gb. At exactly 1074790400 it is
        // divided by 1049600 instead, giving 1024.00Mb.
        QTest::newRow("exactly the Gb divisor is Mb")
            << 1074790400.0 << 1049600.0 << "Total=1024.00Mb, Free=1.00Mb";
        QTest::newRow("zero") << 0.0 << 0.0 << "Total=0.00Mb, Free=0.00Mb";
    }
    void diskSpaceTexts()
    {
        QFETCH(double, total);
        QFETCH(double, free);
        QFETCH(QString, label);
        QCOMPARE(DiskSpaceLabel(total, free, QLocale::c()), label);
        // The locale sets the decimal mark, here a comma. These values are fixed, so the check
        // repeats unchanged for each row.
        QCOMPARE(DiskSpaceText(80000000000.0, 0, QLocale(QLocale::Russian)).first,
                 QStringLiteral("74,43Gb"));
    }

    void nameSortPutsParentAndFoldersFirst()
    {
        std::vector<TPaneEntry> v = {
            Entry("beta"),  Entry("Zeta", {}, {}, true), Entry("alpha"), Entry("[..]"),
            Entry("1file"), Entry("docs", {}, {}, true), Entry("Beta"),  Entry("яблоко")};
        // Entry makes files and folders only, so the parent's kind is set by hand. Index 3 is the
        // position of "[..]" in the list above and must move with it.
        v[3].kind = TEntryKind::Parent;
        SortPaneEntries(v, 0);
        QCOMPARE(Captions(v),
                 (QStringList{"[..]", "docs", "Zeta", "1file", "alpha", "beta", "Beta", "яблоко"}));
        // After the sort these are "docs" and "Zeta". For names the comparison gives a sign in
        // both directions, unlike the size and date columns, which report only "greater".
        QVERIFY(ComparePaneEntries(0, v[1], v[2]) < 0);
        QVERIFY(ComparePaneEntries(0, v[2], v[1]) > 0);
    }

    void sizeSortIsAscendingAndLeavesUnreadableKeysInPlace()
    {
        std::vector<TPaneEntry> v = {
            ParentEntry(0),         Entry("big", "900 KB"), Entry("dir", {}, {}, true),
            Entry("small", "0 KB"), Entry("mid", "12 KB"),  Entry("mid2", "12 KB")};
        SortPaneEntries(v, 1);
        const QStringList got = Captions(v);
        QCOMPARE(got, (QStringList{"[..]", "dir", "small", "mid", "mid2", "big"}));
        // No entry may be greater than a later one. Checking every pair, not just neighbours, also
        // covers folders against files and the two equal sizes of 12 KB.
        for (size_t i = 0; i < v.size(); ++i)
            for (size_t j = i + 1; j < v.size(); ++j)
                QVERIFY(ComparePaneEntries(1, v[i], v[j]) <= 0);
        QCOMPARE(ComparePaneEntries(1, v[0], v[1]) > 0, false);
        TPaneEntry a = Entry("a", "5 KB"), b = Entry("b", "3 KB");
        // The size comparison returns 1 for greater and 0 for everything else. The 0 in the
        // swapped call does not mean that the sizes are equal, so a sort must ask with the
        // arguments the right way round.
        QCOMPARE(ComparePaneEntries(1, a, b), 1);
        QCOMPARE(ComparePaneEntries(1, b, a), 0);
    }

    void dateSortOldestFirstAndRepeatable()
    {
        std::vector<TPaneEntry> v;
        for (const int day : {5, 1, 3}) {
            TPaneEntry e = Entry(QStringLiteral("f%1").arg(day));
            const std::int64_t utc =
                QDateTime(QDate(2024, 1, day), QTime(10, 0)).toSecsSinceEpoch();
            e.mtime = utc;
            v.push_back(e);
        }
        SortPaneEntries(v, 3);
        QCOMPARE(Captions(v), (QStringList{"f1", "f3", "f5"}));
        // A second sort by the same column must leave the order alone; it does not toggle to
        // newest first.
        SortPaneEntries(v, 3);
        QCOMPARE(Captions(v), (QStringList{"f1", "f3", "f5"}));
    }

    void attributeSortAndTypeSort()
    {
        std::vector<TPaneEntry> v = {Entry("h", {}, "H"), Entry("ah", {}, "AH"), Entry("none"),
                                     Entry("a", {}, "A")};
        // Orders by the attribute text: "", "A", "AH", "H". A sort column is one higher than the
        // SubText index of the same detail, because column 0 is the caption.
        SortPaneEntries(v, 4);
        QCOMPARE(Captions(v), (QStringList{"none", "a", "ah", "h"}));
        std::vector<TPaneEntry> w = {Entry("z"), Entry("a"), Entry("m")};
        // The type text is empty for such entries, so sorting by type has nothing to compare and
        // keeps the given order.
        SortPaneEntries(w, 2);
        QCOMPARE(Captions(w), (QStringList{"z", "a", "m"}));
    }

    void largeRandomListingsSortAsThePairwiseComparisonDoes()
    {
        // Names as folders hold them: mixed case, digits, punctuation, Cyrillic, accents, CJK,
        // emoji, bytes that are not UTF-8, names equal but for case, and exact repeats (which
        // must keep their listing order). Enough of them that keys and sort run in threads.
        std::mt19937 rng(24);
        // Includes characters whose case forms are unusual, such as "ß", which becomes "SS" in
        // upper case, the digraph "ǅ" and the ligature "ﬁ". A quick ASCII path in the sort would
        // part from the full comparison on these.
        const QStringList pieces = {"a", "A", "b", "B", "z", "Z",  "0",  "1",    "9", "10", " ",
                                    "_", "-", ".", "~", "!", "[",  "(",  "é",    "E", "ё",  "Ё",
                                    "е", "я", "Я", "ß", "ø", "中", "文", "🙂", "ǅ", "ﬁ"};
        const QStringList stems = {
            "IMG_",    "report ", "Отчёт ", "backup-", "notes.", "track ", "Screenshot from 2024-",
            ".hidden", "~tmp",    "résumé"};
        const QList<QByteArray> foreign = {"\xff", "\xce\xf2\xf7\xb8\xf2", "\xd0", "\xc0\xaf",
                                           "\xed\xb3\xbf"};
        std::vector<TPaneEntry> v;
        v.push_back(ParentEntry(0));
        for (int i = 0; i < 60000; ++i) {
            QString name;
            // The test for i > 0 keeps the modulo below from dividing by zero, as only the parent
            // is in the list at first. The 1 added there skips the parent, so its caption is not
            // repeated.
            if (i > 0 && rng() % 50 == 0) {
                name = v[1 + rng() % (v.size() - 1)].caption; // a repeat
                if (rng() % 2)
                    name = name.toUpper();
            } else {
                if (rng() % 3)
                    name = stems[rng() % stems.size()];
                for (int k = 1 + int(rng() % 8); k > 0; --k)
                    name += pieces[rng() % pieces.size()];
                if (rng() % 20 == 0)
                    name += NameFromNative(foreign[rng() % foreign.size()]);
                if (rng() % 4)
                    name += QString::number(rng() % 1000) + QStringLiteral(".txt");
            }
            // Few distinct values make ties common: five sizes, and five attribute texts from ""
            // through "A" and "AH" to "AHRS". Ties are where an unstable sort would show. About
            // one entry in ten is a folder.
            TPaneEntry e = Entry(name, QString::number(rng() % 5) + QStringLiteral(" KB"),
                                 QStringLiteral("AHRS").left(rng() % 5), rng() % 10 == 0);
            e.mtime = 1700000000 + std::int64_t(rng() % 500) * 3600;
            // About one entry in thirty has no details, to exercise the group that the size and
            // date sorts put first.
            e.hasDetails = rng() % 30 != 0;
            e.imageIndex = i; // tells repeats apart
            v.push_back(e);
        }
        // Also moves the parent away from the front, so the first sort has to bring it back.
        std::shuffle(v.begin(), v.end(), rng);
        // Compares by the number given to an entry and not by caption, since swapped repeats would
        // look the same.
        const auto identities = [](const std::vector<TPaneEntry> &list) {
            std::vector<int> ids;
            for (const TPaneEntry &e : list)
                ids.push_back(e.imageIndex);
            return ids;
        };
        // The reference: a stable sort by the pairwise comparison; for "greater only" columns
        // the entries without the figure first, as the sort promises.
        const auto reference = [&](std::vector<TPaneEntry> list, int column) {
            // These two comparisons never report "less", so entries without a figure are split off
            // first, keeping their order. The parent is merely part of that group here; it comes
            // out first because the list has already been sorted by name when these columns are
            // reached.
            if (column == 1 || column == 3) {
                auto known = std::stable_partition(list.begin(), list.end(), [&](const auto &e) {
                    return e.IsParent() || !e.hasDetails ||
                           (column == 1 && e.kind != TEntryKind::File);
                });
                // The arguments are swapped: a goes before b when b is greater than a.
                std::stable_sort(known, list.end(), [&](const auto &a, const auto &b) {
                    return ComparePaneEntries(column, b, a) > 0;
                });
            } else {
                std::stable_sort(list.begin(), list.end(), [&](const auto &a, const auto &b) {
                    return ComparePaneEntries(column, a, b) < 0;
                });
            }
            return identities(list);
        };
        std::vector<TPaneEntry> sorted = v;
        // Each sort starts from the result of the one before, so ties must keep the order the
        // previous column left. Name has to come first, as the reference for columns 1 and 3 needs
        // the parent in front.
        for (const int column : {0, 1, 3, 4, 0}) {
            // The last name sort uses the ranks the first one left.
            const std::vector<int> expected = reference(sorted, column);
            // Reorders the list in place, which is why the reference was worked out beforehand, on
            // a copy.
            SortPaneEntries(sorted, column);
            QVERIFY2(identities(sorted) == expected, qPrintable(QString::number(column)));
        }
    }

    void largeFolderListsEveryNameWithItsFactsInTheSystemsOrder()
    {
        // More names than one batch of the reader holds, so that reading and stat calls overlap
        // on several threads.
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/large-XXXXXX"));
        QVERIFY(dir.isValid());
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        // The number in a name encodes what the entry must be: i % 100 == 5 is a folder, i % 3 ==
        // 0 ends in ".log", and a file holds i % 7 bytes. So 9 gives "f9.log" with 2 bytes and 105
        // gives the folder "dir105.log".
        for (int i = 0; i < 9000; ++i) {
            const QByteArray name = base + (i % 100 == 5 ? "dir" : "f") + QByteArray::number(i) +
                                    (i % 3 ? ".txt" : ".log");
            if (i % 100 == 5) {
                QVERIFY(::mkdir(name.constData(), 0755) == 0);
                continue;
            }
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "0123456", i % 7), ssize_t(i % 7));
            ::close(fd);
        }
        // The reader has to deliver entries in the order of readdir although several threads
        // collect the details. The parent is therefore expected wherever ".." turns up, not at the
        // front.
        QStringList systemOrder;
        DIR *d = opendir(base.constData());
        QVERIFY(d);
        while (dirent *e = readdir(d))
            if (qstrcmp(e->d_name, ".") != 0)
                systemOrder << (qstrcmp(e->d_name, "..") == 0 ? QStringLiteral("[..]")
                                                              : QFile::decodeName(e->d_name));
        closedir(d);
        for (const QString &mask : {QStringLiteral("*.*"), QStringLiteral("*.txt")}) {
            const TFolderListing listing =
                ReadFolder(dir.path() + QLatin1Char('/'), NormaliseMask(mask), m_icons, 0);
            QStringList expected;
            // For "*.txt" the ".log" files drop out, but folders stay whatever their ending, such
            // as "dir105.log".
            for (const QString &name : systemOrder)
                if (mask == QLatin1String("*.*") || !name.endsWith(QLatin1String(".log")) ||
                    name.startsWith(QLatin1String("dir")))
                    expected << name;
            QCOMPARE(Captions(listing.entries), expected);
            for (const TPaneEntry &e : listing.entries) {
                if (e.IsParent())
                    continue;
                // Gets the number back from the caption: "dir105.log" loses 3 characters and
                // "f7.txt" loses 1, and the part before the dot is 105 or 7. Details attached to
                // the wrong name would then disagree with the number.
                const int i =
                    e.caption.mid(e.caption.startsWith('d') ? 3 : 1).section('.', 0, 0).toInt();
                QCOMPARE(e.IsFolder(), i % 100 == 5);
                QVERIFY(e.hasDetails);
                if (!e.IsFolder())
                    QCOMPARE(e.size, std::int64_t(i % 7));
            }
        }
    }

    void readableFolderThatCannotBeEnteredListsItsNames()
    {
        // Under /tmp with open parents, so that a stranger can reach it.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavrix-noexec-XXXXXX"));
        QVERIFY(dir.isValid());
        // QTemporaryDir lets only its owner in, so reading and entering are opened to others.
        // Otherwise the stranger would fail at this folder and not at the one under test.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString folder = dir.path() + QStringLiteral("/shut/");
        // With its details readable this file would show "2 KB", so an empty size text proves that
        // they were not.
        Touch(folder + QStringLiteral("a.txt"), QByteArray(3000, 'x'));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("sub")));
        // Read, but neither enter nor write: the names can be had, their details not.
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0444) == 0);
        const QStringList lines = ListAsStranger(folder, m_icons);
        // The rights come back before the comparison, because a failing QCOMPARE returns at once
        // and the temporary directory could then not be removed with its contents.
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        // The kinds 2, 1 and 0 are still right, so the folder sorts before the file, while size,
        // date and attributes are empty.
        QCOMPARE(lines, (QStringList{QStringLiteral("[..]|2|||"), QStringLiteral("sub|1|||"),
                                     QStringLiteral("a.txt|0|||")}));
    }

    void farDatesShowADate_data()
    {
        QTest::addColumn<qint64>("utc");
        QTest::addColumn<int>("year");
        // Moments outside the years 1 to 9999 are shown as a date in the nearest of these years,
        // so even the limits of the 64-bit type give a text that parses.
        QTest::newRow("largest moment") << std::numeric_limits<qint64>::max() << 9999;
        QTest::newRow("smallest moment") << std::numeric_limits<qint64>::min() << 1;
        QTest::newRow("year 20000") << qint64(568971849600) << 9999;
        // Year 1 begins at -62135596800 in UTC, so this moment lies about two years before it.
        QTest::newRow("before year 1") << qint64(-62200000000) << 1;
    }
    void farDatesShowADate()
    {
        QFETCH(qint64, utc);
        QFETCH(int, year);
        const TDateTexts dates{QLocale::c()};
        const QString text = dates.Text(utc);
        std::int64_t moment = 0;
        QVERIFY2(dates.Parse(text, moment), qPrintable(text));
        QCOMPARE(QDateTime::fromSecsSinceEpoch(moment, Qt::UTC).date().year(), year);
        QCOMPARE(moment, TDateTexts::DisplayedMoment(utc));
        // A far date sorts after (or before) every usual one, never in between.
        TPaneEntry far = Entry(QStringLiteral("far")), now = Entry(QStringLiteral("now"));
        // The entry keeps the raw moment, so the comparison itself must cope with the limits of
        // the type.
        far.mtime = utc;
        now.mtime = QDateTime::currentSecsSinceEpoch();
        // Only "greater" gives 1. For the largest moment the two calls return 1 and 0, for the
        // smallest 0 and 1.
        QCOMPARE(ComparePaneEntries(3, far, now), year > 2000 ? 1 : 0);
        QCOMPARE(ComparePaneEntries(3, now, far), year > 2000 ? 0 : 1);
    }

    void parentEntryAndFoldersAreToldByTheirKind()
    {
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/kinds-XXXXXX"));
        const QString folder = dir.path() + QLatin1Char('/');
        // A dot-folder's sort key text "!.cache" is less than the parent's "![..]"; a folder
        // really named "[..]" and a file whose name starts with "!" are plain entries.
        for (const char *name : {".cache", "[..]", "Docs"})
            QVERIFY(QDir().mkpath(folder + QLatin1String(name)));
        for (const char *name : {"!x", "a.txt", "!"})
            Touch(folder + QLatin1String(name));
        // 7 marks the real parent entry, so that the folder named "[..]" cannot pass for it below.
        TFolderListing listing = ReadFolder(folder, QStringLiteral("*.*"), m_icons, 7);
        for (const int column : {0, 1, 2, 3, 4}) {
            // Sorts a fresh copy for each column, so that one column's result does not help the
            // next.
            std::vector<TPaneEntry> entries = listing.entries;
            SortPaneEntries(entries, column);
            QCOMPARE(entries.front().kind, TEntryKind::Parent);
            QCOMPARE(entries.front().imageIndex, 7);
            QCOMPARE(std::count_if(entries.begin(), entries.end(),
                                   [](const TPaneEntry &e) { return e.IsParent(); }),
                     1);
        }
        SortPaneEntries(listing.entries, 0);
        QStringList order;
        // Adds "^" for the parent and "/" for a folder, without which the two "[..]" entries would
        // look alike in the expected list.
        for (const TPaneEntry &e : listing.entries)
            order << e.caption + (e.IsParent() ? "^" : e.IsFolder() ? "/" : "");
        QCOMPARE(order, (QStringList{"[..]^", ".cache/", "[..]/", "Docs/", "!", "!x", "a.txt"}));
    }

    void sizeSortTable_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("sorted");
        // name:kilobytes, or name/ for a folder
        QTest::newRow("folders before files") << QStringList{"big:900", "dir/", "small:0"}
                                              << QStringList{"dir/", "small:0", "big:900"};
        // Size alone is not enough to order these: folders go before a file of 0 KB that was
        // listed earlier, and keep their own order.
        QTest::newRow("0 KB file listed before a folder")
            << QStringList{"empty:0", "dir/", "mid:12", "other/"}
            << QStringList{"dir/", "other/", "empty:0", "mid:12"};
        QTest::newRow("equal sizes keep their order")
            << QStringList{"b:5", "a:5", "c:1"} << QStringList{"c:1", "b:5", "a:5"};
        QTest::newRow("bytes under a kilobyte count as 0 KB")
            << QStringList{"k:1", "z:0", "y:0"} << QStringList{"z:0", "y:0", "k:1"};
    }
    void sizeSortTable()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, sorted);
        std::vector<TPaneEntry> v{ParentEntry(0)};
        for (const QString &item : listed) {
            if (item.endsWith(QLatin1Char('/'))) {
                v.push_back(Entry(item.chopped(1), {}, {}, true));
            } else {
                TPaneEntry e = Entry(item.section(QLatin1Char(':'), 0, 0));
                // The extra 1000 bytes stay below a kilobyte, so "small:0" is 1000 bytes and "k:1"
                // is 2024, and dividing by 1024 further down gives the written number back.
                e.size = item.section(QLatin1Char(':'), 1).toLongLong() * 1024 + 1000;
                v.push_back(e);
            }
        }
        SortPaneEntries(v, 1);
        QStringList got;
        // Starts at 1 to pass over the parent, which is checked on its own.
        for (size_t i = 1; i < v.size(); ++i)
            got << (v[i].IsFolder()
                        ? v[i].caption + QLatin1Char('/')
                        : v[i].caption + QLatin1Char(':') + QString::number(v[i].size / 1024));
        QCOMPARE(v.front().kind, TEntryKind::Parent);
        QCOMPARE(got, sorted);
    }

    void namesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("foreign");
        QTest::newRow("ascii") << QByteArray("plain.txt") << false;
        QTest::newRow("utf-8") << QByteArray("Отчёт ✓ 𝄞.txt") << false;
        QTest::newRow("latin-1 byte") << QByteArray("bad\xff.txt") << true;
        QTest::newRow("cp1251") << QByteArray("\xce\xf2\xf7\xb8\xf2.doc") << true;
        // 0xD0 opens a two-byte sequence, and the name ends before the second byte.
        QTest::newRow("cut sequence at the end") << QByteArray("a\xd0") << true;
        // C0 AF is an overlong form of "/", which UTF-8 forbids; it must not turn into a path
        // separator. The literal is split because "b" is a hex digit and would otherwise be read
        // as part of the escape.
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << true;
        // These three bytes would encode U+DCFF, half of a surrogate pair, which is not valid in
        // UTF-8.
        QTest::newRow("encoded surrogate") << QByteArray("x\xed\xb3\xbf") << true;
        // A real U+FFFD in a name is valid UTF-8 and must not be mistaken for a sign of
        // undecodable bytes.
        QTest::newRow("replacement character itself") << QByteArray("bad\xef\xbf\xbd.txt") << false;
    }
    void namesKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, foreign);
        const QString name = NameFromNative(bytes);
        // The rule behind the whole table: turning bytes into a name and back loses nothing, valid
        // UTF-8 or not.
        QCOMPARE(NativeName(name), bytes);
        QCOMPARE(HasForeignBytes(name), foreign);
        // The display form differs from the name exactly when there are foreign bytes.
        QCOMPARE(DisplayName(name) == name, !foreign);
        if (!foreign)
            QCOMPARE(name, QString::fromUtf8(bytes));
        // A listing holds the same text, so every command finds the entry by its bytes.
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/bytes-XXXXXX"));
        // Appends the raw bytes and opens with the system call, so the file's name does not depend
        // on the conversion under test.
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + bytes;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const TFolderListing listing =
            ReadFolder(dir.path() + QLatin1Char('/'), QStringLiteral("*.*"), m_icons, 0);
        QCOMPARE(Captions(listing.entries).filter(name).size(), 1);
        QVERIFY(NativeIsFile(dir.path() + QLatin1Char('/') + name));
    }

    void openingForReadTakesTheBytesAndOnlyRegularFiles_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::newRow("such a file") << QByteArray("bad\xff.txt") << "file" << true;
        QTest::newRow("a link to it") << QByteArray("link\xff") << "link" << true;
        QTest::newRow("a pipe") << QByteArray("pipe\xff") << "fifo" << false;
        QTest::newRow("a folder") << QByteArray("dir\xff") << "dir" << false;
        QTest::newRow("missing") << QByteArray("gone\xff") << "none" << false;
    }
    void openingForReadTakesTheBytesAndOnlyRegularFiles()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/open-XXXXXX"));
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        auto make = [](const QByteArray &path, const QByteArray &content) {
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, content.constData(), content.size()), ssize_t(content.size()));
            ::close(fd);
        };
        // The contents tell the two files apart: reading "decoy" would mean that the byte 0xFF had
        // been replaced by U+FFFD on the way to the system.
        make(base + "bad\xff.txt", "ff");
        make(base + "bad\xef\xbf\xbd.txt", "decoy"); // the look-alike
        // The target is relative and is resolved from the folder that holds the link.
        if (kind == QLatin1String("link"))
            QVERIFY(::symlink("bad\xff.txt", (base + name).constData()) == 0);
        // An ordinary blocking open of a pipe for reading waits for a writer, and there is none
        // here, so the refusal must come without such a wait.
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo((base + name).constData(), 0644) == 0);
        if (kind == QLatin1String("dir"))
            QVERIFY(::mkdir((base + name).constData(), 0755) == 0);
        QFile file;
        // The whole path goes through NameFromNative, as the name alone would be looked for in the
        // current directory.
        QCOMPARE(NativeOpenRead(file, NameFromNative(base + name)), opens);
        if (opens)
            QCOMPARE(file.readAll(), QByteArray("ff"));
        else
            QVERIFY(!file.isOpen());
    }

    void iconsComeFromOneCacheByNameAndKind()
    {
        TShellIconList icons;
        const int txt = icons.IndexFor(QStringLiteral("a.txt"), TIconKind::File);
        // The extension decides for a file, regardless of case and of the rest of the name.
        QCOMPARE(icons.IndexFor(QStringLiteral("other.TXT"), TIconKind::File), txt);
        QVERIFY(icons.IndexFor(QStringLiteral("a.png"), TIconKind::File) != txt);
        // The kind is part of the key: a folder called "a.txt" gets the folder icon, the same one
        // as "zzz".
        const int folder = icons.IndexFor(QStringLiteral("a.txt"), TIconKind::Folder);
        QVERIFY(folder != txt);
        QCOMPARE(icons.IndexFor(QStringLiteral("zzz"), TIconKind::Folder), folder);
        QVERIFY(icons.IndexFor(QStringLiteral("run"), TIconKind::Executable) != folder);
        QVERIFY(icons.IndexFor(QStringLiteral("a.txt"), TIconKind::File, true) != txt);
        QCOMPARE(icons.Slot(txt)->themeName, QStringLiteral("text-plain"));
        // Taken after the lookups above, so the ".txt" icon is already held and a thousand more
        // such names must not add to the list.
        const int count = icons.Count();
        for (int i = 0; i < 1000; ++i)
            icons.IndexFor(QStringLiteral("file%1.txt").arg(i), TIconKind::File);
        QCOMPARE(icons.Count(), count);
    }
};

// Supplies main with a QCoreApplication, so the tests run without a display. The moc file has to
// be included below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestListing)
#include "tst_core_listing.moc"
