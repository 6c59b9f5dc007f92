// Archives read as folders: real archives made by bsdtar, zip, 7z and Python's own writers.
#include "CoreSupport.h"

#include "archive/ArchivePack.h"
#include "archive/ArchivePaths.h"
#include "archive/TArchiveFolder.h"
#include "folders/Folders.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace CoreSupport;

namespace {

// Folders get a trailing "/" so that a file and a folder of one name can't pass for each other,
// and the sort makes comparisons independent of the order in which List returns entries.
QStringList Names(const std::vector<TFolderEntry> &entries)
{
    QStringList names;
    for (const TFolderEntry &entry : entries)
        names << entry.name + (entry.IsFolder() ? QStringLiteral("/") : QString());
    names.sort();
    return names;
}

// Takes the base class, so it reads through whatever system FolderSystemFor chose as well as
// through a TArchiveFolder made directly. Reading ends when Read returns 0. A failure leaves as an
// exception with the partial data dropped, which is why the error tests wrap this call in ErrorOf.
QByteArray ReadWhole(TFolderSystem &system, const QString &path)
{
    const std::unique_ptr<TFolderFile> file = system.OpenRead(path);
    QByteArray data;
    char buffer[7000]; // not a power of two: reads end inside libarchive's blocks
    while (const std::int64_t got = file->Read(buffer, sizeof buffer))
        data.append(buffer, got);
    return data;
}

// Turns an expected EFolderError into its errno value. A call that throws nothing gives 0, so
// comparing with EROFS or ENOENT also fails when the operation wrongly succeeds. Other exception
// types pass through and fail the test.
int ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EFolderError &e) {
        return e.ErrorNumber();
    }
    return 0;
}

// Every fact an index holds, a line per entry in the index's order, so that two indexes of one
// archive compare entry by entry.
QStringList Describe(const TArchiveFolder::TIndex &index)
{
    QStringList lines;
    for (const TArchiveFolder::TItem &item : index.items) {
        const TFolderEntry &e = item.entry;
        // Names are joined as QString and only the numbers go through asprintf. Every value is
        // cast to the width its format expects, as a varargs call converts nothing by itself.
        lines << item.inner + QLatin1String(" | ") + e.name +
                     QString::asprintf(" | type %d size %lld time %lld.%d mode %o attrs %x details "
                                       "%d link-to-folder %d id %llu:%llu order %d first %d sized "
                                       "%d encrypted %d",
                                       int(e.type), qlonglong(e.size), qlonglong(e.mtimeSec),
                                       int(e.mtimeNsec), e.mode, e.attrs, int(e.hasDetails),
                                       int(e.linkToFolder), qulonglong(e.device),
                                       qulonglong(e.fileId), item.order, item.firstFile,
                                       int(item.sizeKnown), int(item.encrypted));
    }
    // The folder keys are sorted so that the container's own key order can't make two equal
    // indexes look different. The children within a folder are left in their stored order, so a
    // difference there does show.
    QStringList folders = index.children.keys();
    folders.sort();
    for (const QString &folder : folders) {
        QString line = QLatin1String("in \"") + folder + QLatin1String("\":");
        for (const int child : index.children.value(folder))
            line += QLatin1Char(' ') + QString::number(child);
        lines << line;
    }
    // What was left out and what was damaged belong to the comparison too: two readings with the
    // same entries still differ if only one of them reports a refused name.
    lines << QLatin1String("refused: ") + index.refused.join(QLatin1String(", "));
    lines << QLatin1String("damage: ") + index.damage;
    return lines;
}
} // namespace

// The slots share one temporary folder and Qt Test runs them in declaration order. Some rely on
// earlier ones: t.zip, made by the "zip" row of formatsListAndReadByteForByte, is used by the two
// tests after it, so moving or running those alone leaves them without their archive. Each other
// test makes its own archives, under names no other test uses.
class TestCoreArchive : public QObject
{
    Q_OBJECT

    TDir m_dir{QStringLiteral("archive")};
    // Content that hardly compresses and spans many read buffers, compared byte for byte by
    // several tests.
    QByteArray m_big;

private slots:
    void initTestCase()
    {
        // 300 * 1024 is 307,200 bytes, filled as 76,800 values of four bytes. The size has to stay
        // a multiple of 4, or the last bytes would not be filled. The fixed seed gives the same
        // content on each run.
        m_big.resize(300 * 1024);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(m_big.data()), m_big.size() / 4);
        // An even number of seconds, so that zip's two-second steps can hold it exactly.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1'500'000'000);
        m_dir.Make(QStringLiteral("src/top.txt"), "top\n", when);
        m_dir.Make(QStringLiteral("src/docs/a.txt"), "hello from a\n", when);
        m_dir.Make(QStringLiteral("src/docs/sub/b.bin"), m_big, when);
        // A folder with no file below it shows up in a listing only if the archive's own folder
        // entry is read, not just the paths of files.
        m_dir.MakeDir(QStringLiteral("src/empty"));
    }

    // The name is put together as bytes after encodeName, because the lone byte 0xE9 is not valid
    // UTF-8 and would not survive a trip through QString. If the zip reader test never ran, the
    // file does not exist and unlink merely fails, which is ignored.
    void cleanupTestCase()
    {
        // QTemporaryDir cannot remove a name that is not UTF-8: it goes first.
        ::unlink(
            (QFile::encodeName(m_dir.File(QStringLiteral("zipsrc/"))) + "caf\xe9.txt").constData());
    }

    void formatsListAndReadByteForByte_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // The folder's path ends in "/", so archive names can be appended directly. They are
        // absolute because the tools run inside "src" while the archives belong beside it.
        const QString out = m_dir.Path();
        // Relative names, so the archives hold "docs/a.txt" at their top and not "src/docs/a.txt".
        const QStringList entries{"top.txt", "docs", "empty"};
        QTest::newRow("zip") << "t.zip"
                             << "zip" << (QStringList{"-qr", out + "t.zip"} + entries);
        QTest::newRow("7z") << "t.7z"
                            << "7z" << (QStringList{"a", "-bd", "-y", out + "t.7z"} + entries);
        // With -a, bsdtar picks the compression from the archive's extension, so the file name
        // decides the format in this row and the next.
        QTest::newRow("tar.gz") << "t.tar.gz"
                                << "bsdtar" << (QStringList{"-caf", out + "t.tar.gz"} + entries);
        QTest::newRow("tar.zst") << "t.tar.zst"
                                 << "bsdtar" << (QStringList{"-caf", out + "t.tar.zst"} + entries);
        QTest::newRow("iso") << "t.iso"
                             << "bsdtar"
                             << (QStringList{"--format", "iso9660", "-cf", out + "t.iso"} +
                                 entries);
    }
    void formatsListAndReadByteForByte()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        RunTool(m_dir.File(QStringLiteral("src")), program, arguments);
        const QString archive = m_dir.File(name);

        // The trailing "/" asks for the archive's inside. The cast below checks that the archive
        // system was chosen, since the listing alone would not tell which class answered.
        const std::unique_ptr<TFolderSystem> system = FolderSystemFor(archive + QLatin1Char('/'));
        QVERIFY(dynamic_cast<TArchiveFolder *>(system.get()));
        QCOMPARE(Names(system->List(archive + "/")), (QStringList{"docs/", "empty/", "top.txt"}));
        QCOMPARE(Names(system->List(archive + "/docs/")), (QStringList{"a.txt", "sub/"}));
        // Out of the archive's order and back again: the reader goes forward or starts over.
        QCOMPARE(ReadWhole(*system, archive + "/docs/sub/b.bin"), m_big);
        // This entry may lie before b.bin in the archive, depending on the tool that wrote it, so
        // a reader that could only go forward would fail in some of the rows.
        QCOMPARE(ReadWhole(*system, archive + "/docs/a.txt"), QByteArray("hello from a\n"));
        QCOMPARE(ReadWhole(*system, archive + "/top.txt"), QByteArray("top\n"));
        QCOMPARE(ReadWhole(*system, archive + "/docs/sub/b.bin"), m_big);

        // The time may be off by up to two seconds, or by that much past a multiple of half an
        // hour, as happens when a local time is read with another zone offset. A difference of
        // 7201 passes, as 7201 % 1800 is 1, while 1000 fails.
        const std::optional<TFolderEntry> a = system->Stat(archive + "/docs/a.txt");
        QVERIFY(a);
        QCOMPARE(a->size, 13);
        // zip keeps local time in two-second steps.
        QVERIFY2(std::abs(a->mtimeSec - 1'500'000'000) <= 2 ||
                     std::abs(a->mtimeSec - 1'500'000'000) % 1800 <= 2,
                 qPrintable(QString::number(a->mtimeSec)));
        // A missing entry is an empty optional, not an exception.
        QVERIFY(!system->Stat(archive + "/docs/missing.txt"));
        QCOMPARE(system->Parent(archive + "/docs/"), archive + "/");
        // The parent of the archive's top is the local folder that holds the archive file, so
        // going up leads out of the archive.
        QCOMPARE(system->Parent(archive + "/"), m_dir.Path());
        // Checked last, so that it covers damage met while reading as well as while listing.
        QVERIFY(dynamic_cast<TArchiveFolder &>(*system).Damage().isEmpty());
    }

    void theArchiveFileItselfStaysALocalFile()
    {
        const QString archive = m_dir.File(QStringLiteral("t.zip"));
        QVERIFY(QFileInfo::exists(archive));
        // With no "/" after it, the path means the archive file itself, which must stay an
        // ordinary file that can be copied or deleted. Any path below it goes to the archive
        // system, even without a trailing "/".
        QVERIFY(!dynamic_cast<TArchiveFolder *>(FolderSystemFor(archive).get()));
        QVERIFY(dynamic_cast<TArchiveFolder *>(FolderSystemFor(archive + "/docs").get()));
        // A folder named like an archive is a folder.
        m_dir.MakeDir(QStringLiteral("looks.zip/inner"));
        // The extension alone does not decide: "looks.zip" is a real folder here, so the path has
        // no archive part to split off.
        QVERIFY(!SplitArchivePath(m_dir.File(QStringLiteral("looks.zip/inner"))));
        // A path inside the archive and a local path beside it count as different systems,
        // although both begin with the same folder.
        QVERIFY(!SameFolderSystem(archive + "/top.txt", m_dir.File(QStringLiteral("x"))));
    }

    void writesAreRefusedAsReadOnly()
    {
        const QString archive = m_dir.File(QStringLiteral("t.zip"));
        // Made directly instead of through FolderSystemFor, so the refusals tested are those of
        // the class itself. The archive need only exist; nothing in it may change.
        TArchiveFolder system;
        const QString inside = archive + QStringLiteral("/top.txt");
        QCOMPARE(ErrorOf([&] { system.OpenWrite(inside); }), EROFS);
        QCOMPARE(ErrorOf([&] { system.Delete(inside); }), EROFS);
        QCOMPARE(ErrorOf([&] { system.MakeFolder(archive + "/new"); }), EROFS);
        QCOMPARE(ErrorOf([&] { system.Rename(inside, archive + "/x"); }), EROFS);
        QVERIFY(!system.HoldsFiles(archive + "/"));
    }

    void aLoneCompressedFileReadsAsItsContent()
    {
        // gzip -k keeps note.txt and writes note.txt.gz beside it. A lone compressed file has no
        // list of entries, so it is shown as a folder with one file, named as the archive without
        // its ".gz".
        m_dir.Make(QStringLiteral("note.txt"), "plain words\n");
        RunTool(m_dir.Path(), QStringLiteral("gzip"),
            {QStringLiteral("-k"), QStringLiteral("note.txt")});
        const QString archive = m_dir.File(QStringLiteral("note.txt.gz"));
        TArchiveFolder system;
        QCOMPARE(Names(system.List(archive + "/")), QStringList{"note.txt"});
        QCOMPARE(ReadWhole(system, archive + "/note.txt"), QByteArray("plain words\n"));
    }

    void namesThatClimbOutAreLeftOutAndTold()
    {
        // Python's tar writer keeps whatever names it is given, as a hostile archive would.
        const QString archive = m_dir.File(QStringLiteral("evil.tar"));
        // Three names leave the archive's top: by "..", by a leading "/", and by climbing further
        // than they went down, as "ok/../../climb.txt" does. Two links point outside it. "dot/up"
        // also holds "..", but from "dot/" it ends at good.txt inside the archive, so it must be
        // kept.
        RunTool(m_dir.Path(), QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import io, tarfile
with tarfile.open('evil.tar', 'w') as t:
    def add(name, data=b'x', link=None):
        info = tarfile.TarInfo(name)
        if link is not None:
            info.type, info.linkname = tarfile.SYMTYPE, link
            t.addfile(info)
        else:
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
    add('../escape.txt'); add('/etc/absolute.txt'); add('ok/../../climb.txt')
    add('good.txt', b'good'); add('./dot/./inner.txt', b'in')
    add('out', link='../../etc/passwd'); add('abs', link='/etc/passwd')
    add('dot/up', link='../good.txt')
)")});
        TArchiveFolder system;
        // No "ok/" appears: a refused name must not leave behind the folders it passes through.
        // "./dot/./inner.txt" is listed with its "." parts removed.
        QCOMPARE(Names(system.List(archive + "/")), (QStringList{"dot/", "good.txt"}));
        QCOMPARE(Names(system.List(archive + "/dot/")), (QStringList{"inner.txt", "up"}));
        QStringList refused = system.RefusedNames();
        refused.sort();
        // A link is reported by its own name, "out" or "abs", not by its target.
        QCOMPARE(refused, (QStringList{"../escape.txt", "/etc/absolute.txt", "abs",
                                       "ok/../../climb.txt", "out"}));
        QCOMPARE(ReadWhole(system, archive + "/dot/inner.txt"), QByteArray("in"));
    }

    void aCutArchiveListsWhatCanBeReadAndSaysWhy()
    {
        m_dir.Make(QStringLiteral("cut/one.bin"), m_big);
        m_dir.Make(QStringLiteral("cut/two.bin"), m_big);
        m_dir.Make(QStringLiteral("cut/three.bin"), m_big);
        RunTool(m_dir.File(QStringLiteral("cut")), QStringLiteral("bsdtar"),
            {QStringLiteral("-cf"), m_dir.File(QStringLiteral("cut.tar")),
             QStringLiteral("one.bin"), QStringLiteral("two.bin"), QStringLiteral("three.bin")});
        const QString archive = m_dir.File(QStringLiteral("cut.tar"));
        // The cut is at 1.5 times 307,200, or 460,800 bytes. Each tar entry is a header followed
        // by its data, so one.bin is whole, two.bin loses about half of its data, and three.bin is
        // never reached.
        QVERIFY(::truncate(archive.toUtf8().constData(), m_big.size() + m_big.size() / 2) == 0);
        TArchiveFolder system;
        const QStringList names = Names(system.List(archive + "/"));
        QVERIFY2(names.contains(QStringLiteral("one.bin")), qPrintable(names.join(',')));
        QVERIFY(!names.contains(QStringLiteral("three.bin")));
        QCOMPARE(ReadWhole(system, archive + "/one.bin"), m_big);
        // Both outcomes are allowed for the entry that was cut: it is listed and reading it fails,
        // or it is not listed and Damage() tells why. Silently missing or short data is not.
        if (names.contains(QStringLiteral("two.bin"))) {
            // The header was whole, its data is not.
            QCOMPARE(ErrorOf([&] { ReadWhole(system, archive + "/two.bin"); }), EIO);
        } else {
            QVERIFY(!system.Damage().isEmpty());
        }
    }

    void encryptedEntriesNeedTheRightPassphrase()
    {
        RunTool(m_dir.File(QStringLiteral("src")), QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("secret"),
             m_dir.File(QStringLiteral("locked.zip")), QStringLiteral("top.txt")});
        const QString inside = m_dir.File(QStringLiteral("locked.zip/top.txt"));
        // Listing needs no passphrase, because a zip encrypts the content of its entries but not
        // their names.
        TArchiveFolder without;
        QCOMPARE(Names(without.List(m_dir.File(QStringLiteral("locked.zip/")))),
                 QStringList{"top.txt"});
        // The two failures have different numbers so that a caller can tell "ask for a passphrase"
        // (ENOKEY) from "that one was wrong, ask again" (EKEYREJECTED).
        QCOMPARE(ErrorOf([&] { ReadWhole(without, inside); }), ENOKEY);
        TArchiveFolder wrong(QStringLiteral("guess"));
        QCOMPARE(ErrorOf([&] { ReadWhole(wrong, inside); }), EKEYREJECTED);
        TArchiveFolder right(QStringLiteral("secret"));
        QCOMPARE(ReadWhole(right, inside), QByteArray("top\n"));
    }

    void encryptionLibarchiveCannotReadIsToldAsSuch()
    {
        RunTool(m_dir.File(QStringLiteral("src")), QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-y"),
             QStringLiteral("-psecret"), m_dir.File(QStringLiteral("locked.7z")),
             QStringLiteral("top.txt")});
        const QString inside = m_dir.File(QStringLiteral("locked.7z/top.txt"));
        // The passphrase is the right one, so the failure below can't be blamed on it. ENOTSUP
        // tells the caller that asking for another would not help.
        TArchiveFolder system(QStringLiteral("secret"));
        // Encryption is found from the entry's facts alone, so it can be asked before any attempt
        // to read the content.
        QCOMPARE(system.FirstEncrypted(inside), inside);
        QCOMPARE(ErrorOf([&] { ReadWhole(system, inside); }), ENOTSUP);
    }

    void aFileThatIsNoArchiveSaysSo()
    {
        // The extension makes the path look like an archive, so only opening it can show
        // otherwise. The error is raised by List itself instead of an empty folder being returned.
        const QString fake = m_dir.Make(QStringLiteral("fake.zip"), "just some text, no zip\n");
        TArchiveFolder system;
        QCOMPARE(ErrorOf([&] { system.List(fake + "/"); }), EINVAL);
    }

    void packedFormatsReadBackWhole_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("zip") << int(TPackFormat::Zip);
        QTest::newRow("7z") << int(TPackFormat::SevenZip);
        QTest::newRow("tar.gz") << int(TPackFormat::TarGz);
        QTest::newRow("tar.xz") << int(TPackFormat::TarXz);
        QTest::newRow("tar.zst") << int(TPackFormat::TarZst);
    }
    void packedFormatsReadBackWhole()
    {
        QFETCH(int, format);
        const QString source = m_dir.File(QStringLiteral("src"));
        // The link is made by the first row and found by the later ones. QFileInfo::exists follows
        // links, so this works only while the target a.txt exists. The link stays in "src" for the
        // tests that follow.
        if (!QFileInfo::exists(source + QStringLiteral("/docs/link")))
            QVERIFY(::symlink("a.txt",
                              (source + QStringLiteral("/docs/link")).toUtf8().constData()) == 0);
        const QString archive =
            m_dir.File(QStringLiteral("packed") + PackExtension(TPackFormat(format)));
        // -1 is no possible byte count, so a progress callback that is never called can't pass for
        // a finished one.
        std::int64_t lastDone = -1, total = 0;
        // Each source goes in under its own last name, whether or not it ends in "/": the
        // archive's top holds "docs/" and "top.txt", with nothing of the path above them.
        PackArchive(archive, TPackFormat(format),
                    {source + QStringLiteral("/docs/"), source + QStringLiteral("/top.txt")},
                    [&](const TPackProgress &progress) {
                        lastDone = progress.bytesDone;
                        total = progress.bytesTotal;
                        // True lets the packing go on; false stops it, as
                        // aStoppedOrRefusedPackLeavesNoArchive does.
                        return true;
                    });
        // The total counts content before compression, so it is the same for every format: 307,200
        // for b.bin, 13 for a.txt and 4 for top.txt, or 307,217. The link adds nothing.
        QCOMPARE(total, std::int64_t(m_big.size() + 13 + 4));
        QCOMPARE(lastDone, total);

        TArchiveFolder system;
        QCOMPARE(Names(system.List(archive + "/")), (QStringList{"docs/", "top.txt"}));
        QCOMPARE(Names(system.List(archive + "/docs/")), (QStringList{"a.txt", "link", "sub/"}));
        QCOMPARE(ReadWhole(system, archive + "/docs/sub/b.bin"), m_big);
        QCOMPARE(ReadWhole(system, archive + "/top.txt"), QByteArray("top\n"));
        // Exact for each format, zip included, with none of the tolerance the archives of other
        // tools get above.
        QCOMPARE(system.Stat(archive + "/docs/a.txt")->mtimeSec, 1'500'000'000);
        // Another reader takes it too.
        QProcess bsdtar;
        bsdtar.start(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive});
        QVERIFY(bsdtar.waitForFinished());
        QCOMPARE(bsdtar.exitCode(), 0);
        QVERIFY(bsdtar.readAll().contains("docs/sub/b.bin"));
    }

    void aStoppedOrRefusedPackLeavesNoArchive()
    {
        const QString source = m_dir.File(QStringLiteral("src"));
        const QString archive = m_dir.File(QStringLiteral("stopped.tar.zst"));
        int calls = 0;
        QCOMPARE(ErrorOf([&] {
                     // The callback returns true three times and false on the fourth call, so the
                     // packing is stopped after it has begun. Should it ever report fewer than
                     // four times, it would finish, ErrorOf would give 0 and the test would fail.
                     PackArchive(archive, TPackFormat::TarZst, {source},
                                 [&](const TPackProgress &) { return ++calls < 4; });
                 }),
                 ECANCELED);
        QVERIFY(!QFileInfo::exists(archive));
        // Nor its temporary.
        QDirIterator hidden(m_dir.Path(), {QStringLiteral(".stopped*")},
                            QDir::Files | QDir::Hidden);
        // The temporary is looked for by a pattern of hidden names beside the archive. If the
        // packer named it otherwise, this check would pass without testing anything.
        QVERIFY(!hidden.hasNext());

        // An existing file keeps its content.
        const QString taken = m_dir.Make(QStringLiteral("taken.zip"), "mine");
        // The refusal must come before anything is written to the target, as the next line checks
        // that its four bytes are still there.
        QCOMPARE(ErrorOf([&] { PackArchive(taken, TPackFormat::Zip, {source}); }), EEXIST);
        QCOMPARE(ReadAll(taken), QByteArray("mine"));
        // A source that is gone names itself.
        QCOMPARE(ErrorOf([&] {
                     PackArchive(m_dir.File(QStringLiteral("gone.zip")), TPackFormat::Zip,
                                 {m_dir.File(QStringLiteral("no-such-file"))});
                 }),
                 ENOENT);
        // A source that can't be read must not leave an empty or partial archive under the final
        // name.
        QVERIFY(!QFileInfo::exists(m_dir.File(QStringLiteral("gone.zip"))));
    }

    void aRewrittenArchiveIsReadAnew()
    {
        const QString archive = m_dir.File(QStringLiteral("again.zip"));
        const QString one = m_dir.Make(QStringLiteral("again/one.txt"), "1");
        const QString two = m_dir.Make(QStringLiteral("again/two.txt"), "22");
        PackArchive(archive, TPackFormat::Zip, {one});
        // Listed once through an object that is gone right after, so that an index kept beyond one
        // object would be out of date by the second listing.
        QCOMPARE(Names(TArchiveFolder().List(archive + "/")), QStringList{"one.txt"});
        // PackArchive refuses an existing target with EEXIST, so the old archive has to go first.
        QVERIFY(QFile::remove(archive));
        PackArchive(archive, TPackFormat::Zip, {two});
        TArchiveFolder system;
        QCOMPARE(Names(system.List(archive + "/")), QStringList{"two.txt"});
        QCOMPARE(ReadWhole(system, archive + "/two.txt"), QByteArray("22"));
    }

    void anArchiveRewrittenInPlaceWithItsTimeSetBackIsReadAnew()
    {
        // Two zips of one size: the same name length, the same bytes but one.
        const QString archive = m_dir.File(QStringLiteral("inplace.zip"));
        const QString other = m_dir.File(QStringLiteral("inplace-other.zip"));
        PackArchive(archive, TPackFormat::Zip,
                    {m_dir.Make(QStringLiteral("inplace/aaa.txt"), "same length")});
        PackArchive(other, TPackFormat::Zip,
                    {m_dir.Make(QStringLiteral("inplace/bbb.txt"), "same length")});
        // The sizes must match for the test to mean anything: with different ones, the change
        // could be noticed by size alone.
        QCOMPARE(QFileInfo(archive).size(), QFileInfo(other).size());
        QCOMPARE(Names(TArchiveFolder().List(archive + "/")), QStringList{"aaa.txt"});

        const auto statOf = [](const QString &path) {
            struct stat st
            {
            };
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                qFatal("stat %s failed", qPrintable(path));
            return st;
        };
        // Taken before the rewrite, for two uses: its change time is the one to get past, and its
        // access and modification times are put back afterwards.
        const struct stat before = statOf(archive);
        // The change time of the rewrite must differ from the one seen: wait until a file
        // changed now shows a later one.
        const QString probe = m_dir.File(QStringLiteral("inplace/probe"));
        // File times advance in steps of the kernel's clock, so two changes close together can
        // carry the same one. Each call rewrites the probe and compares its change time with the
        // archive's; QTRY_VERIFY repeats the call until they differ or its timeout passes.
        const auto later = [&] {
            QFile file(probe);
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
                qFatal("cannot write the probe");
            file.close();
            const struct stat now = statOf(probe);
            return now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
                   now.st_ctim.tv_nsec != before.st_ctim.tv_nsec;
        };
        QTRY_VERIFY(later());

        // Over the same inode, then its time set back as cp -p would.
        QFile source(other), target(archive);
        // ReadWrite does not truncate and keeps the inode. As both files have one size, the write
        // replaces the whole content and leaves no old tail.
        QVERIFY(source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadWrite));
        QCOMPARE(target.write(source.readAll()), QFileInfo(other).size());
        // Closed before the times are set, since a buffered write reaching the file later would
        // move the modification time again.
        target.close();
        // utimensat takes the access time first, then the modification time. The change time can't
        // be set this way, so it remains the only one of these facts that gives the rewrite away.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(archive).constData(), times, 0), 0);
        const struct stat after = statOf(archive);
        // These three checks prove the disguise: same inode, size and modification time. If one
        // failed, the listing below could succeed for an easier reason.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        TArchiveFolder system;
        QCOMPARE(Names(system.List(archive + "/")), QStringList{"bbb.txt"});
        QCOMPARE(ReadWhole(system, archive + "/bbb.txt"), QByteArray("same length"));
    }

    // Zips list through our own reader of the central directory, which must give exactly what
    // libarchive gives for them; what it does not vouch for goes to libarchive.
    void ourZipReaderListsAsLibarchiveDoes_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("command"); // made by sh in the folder "zipsrc"
        // True where our own reader must handle the archive, false where it must hand it over to
        // libarchive.
        QTest::addColumn<bool>("ownReader");
        QTest::newRow("zip") << "zip.zip"
                             << "zip -qr ../zip.zip ." << true;
        QTest::newRow("zip, stored, no extra fields") << "zipx.zip"
                                                      << "zip -qr -0 -X ../zipx.zip ." << true;
        // zip can't go back in a pipe to fill in an entry's header, so sizes and checksums follow
        // the data, and the central directory is where they can be known in advance.
        QTest::newRow("zip into a pipe") << "pipe.zip"
                                         << "zip -qr - . > ../pipe.zip" << true;
        QTest::newRow("zip, Zip64 fields forced") << "zip64.zip"
                                                  << "zip -qr -fz ../zip64.zip ." << true;
        QTest::newRow("zip of a stream, Zip64 data descriptor")
            << "stream.zip"
            << "zip -q ../stream.zip - < docs/sub/b.bin" << true;
        QTest::newRow("zip, encrypted") << "enc.zip"
                                        << "zip -qr -P secret ../enc.zip ." << true;
        QTest::newRow("7z") << "7z.zip"
                            << "7z a -tzip -bd -y ../7z.zip . > /dev/null" << true;
        QTest::newRow("7z, AES") << "7zaes.zip"
                                 << "7z a -tzip -mem=AES256 -psecret -bd -y ../7zaes.zip . > "
                                    "/dev/null"
                                 << true;
        // bsdtar flags every name as UTF-8, even bytes that are not.
        QTest::newRow("bsdtar") << "bsdtar.zip"
                                << "bsdtar --format zip --exclude 'caf*' -cf ../bsdtar.zip ."
                                << true;
        QTest::newRow("bsdtar, stored")
            << "bsdtar0.zip"
            << "bsdtar --format zip --options zip:compression=store --exclude 'caf*' -cf "
               "../bsdtar0.zip ."
            << true;
        QTest::newRow("bsdtar, bytes flagged as UTF-8, to libarchive")
            << "bsdtar-bytes.zip"
            << "bsdtar --format zip -cf ../bsdtar-bytes.zip ." << false;
        // Python: DOS dates only, modes left out, DOS and other systems' attributes, a forced
        // Zip64 field, comments.
        QTest::newRow("python") << "py.zip"
                                << R"(python3 - <<'END'
import zipfile
with zipfile.ZipFile('../py.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for name in ['top.txt', 'docs', 'docs/a.txt', 'Отчёт за май.txt', 'ro.txt', 'run.sh']:
        z.write(name)
    z.writestr('named/only.txt', b'writestr')
    z.writestr('named/folder/', b'')
    z.writestr(zipfile.ZipInfo('bare.txt', (2001, 2, 3, 4, 5, 6)), b'no mode')
    dos = zipfile.ZipInfo('dos/readonly.txt', (1999, 12, 31, 23, 59, 58))
    dos.create_system, dos.external_attr = 0, 0x01
    z.writestr(dos, b'dos')
    folder = zipfile.ZipInfo('dos/folder/')
    folder.create_system, folder.external_attr = 0, 0x10
    z.writestr(folder, b'')
    for system, name in [(11, 'ntfs.txt'), (19, 'mac/')]:
        other = zipfile.ZipInfo(name, (2020, 6, 30, 12, 0, 0))
        other.create_system, other.external_attr = system, 0x20
        z.writestr(other, b'')
    with z.open('forced64.bin', 'w', force_zip64=True) as f:
        f.write(b'z' * 5000)
    noted = zipfile.ZipInfo('noted.txt')
    noted.comment = b'an entry with a comment'
    z.writestr(noted, b'noted')
    z.comment = b'an archive with a comment'
END)" << true;
        // 66,000 is more than the 65,535 that the classic end record's 16-bit count can hold. The
        // names run from d0/e0 to d65/e65999 and no folder has an entry of its own, so all 66
        // folders must be derived from the paths.
        QTest::newRow("python, 66,000 entries (Zip64 end records)") << "many.zip"
                                                                    << R"(python3 - <<'END'
import zipfile
with zipfile.ZipFile('../many.zip', 'w') as z:
    for i in range(66000):
        z.writestr('d%d/e%d' % (i // 1000, i), b'')
END)" << true;
        QTest::newRow("links, to libarchive")
            << "links.zip"
            << "cd ../linksrc && zip -qry ../links.zip ." << false;
        // The stub moves the zip away from the start of the file, and zip -A then corrects the
        // stored offsets to match.
        QTest::newRow("self-extractor, to libarchive")
            << "sfx.zip"
            << "zip -qr ../sfx-in.zip . && (printf 'MZ stub'; cat ../sfx-in.zip) > ../sfx.zip && "
               "zip -qA ../sfx.zip"
            << false;
        // b.bin alone holds 200,000 random bytes, so 150,000 bytes end before the central
        // directory, which a zip keeps at its end.
        QTest::newRow("cut, to libarchive")
            << "cut.zip"
            << "zip -qr ../cut-in.zip . && head -c 150000 ../cut-in.zip > ../cut.zip" << false;
    }
    void ourZipReaderListsAsLibarchiveDoes()
    {
        QFETCH(QString, archive);
        QFETCH(QString, command);
        QFETCH(bool, ownReader);
        // Made once, by whichever row runs first, so a single row can also run alone. The names
        // are given to Python as bytes to keep the one that is not UTF-8. The link lives in a
        // separate "linksrc", as in "zipsrc" it would send every row to libarchive.
        if (!QFileInfo::exists(m_dir.File(QStringLiteral("zipsrc")))) {
            // Names in UTF-8 and in no stated character set, modes, hidden and dated files.
            RunTool(m_dir.Path(), QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import os
os.makedirs('zipsrc/docs/sub'); os.makedirs('zipsrc/empty'); os.makedirs('linksrc')
files = {b'top.txt': b'top', b'docs/a.txt': b'hello', b'docs/sub/b.bin': os.urandom(200000),
         'Отчёт за май.txt'.encode(): b'r', b'caf\xe9.txt': b'latin', b'.hidden': b'h',
         b'ro.txt': b'ro', b'run.sh': b'#!/bin/sh'}
for name, data in files.items():
    with open(b'zipsrc/' + name, 'wb') as f:
        f.write(data)
    os.utime(b'zipsrc/' + name, (1500000000, 1500000000 + len(name)))
os.chmod('zipsrc/ro.txt', 0o444); os.chmod('zipsrc/run.sh', 0o755)
with open('linksrc/file.txt', 'w') as f:
    f.write('f')
os.symlink('file.txt', 'linksrc/link')
)")});
        }
        // The commands run inside "zipsrc" and write to "../", which is where the path below looks
        // for the archive.
        RunTool(m_dir.File(QStringLiteral("zipsrc")), QStringLiteral("sh"),
            {QStringLiteral("-c"), command});
        const QString path = m_dir.File(archive);
        TArchiveFolder system;
        // Fastest may still fall back to libarchive, while LibarchiveOnly gives the reference to
        // compare with.
        const auto own = system.ReadIndex(path, TArchiveFolder::TReading::Fastest);
        const auto theirs = system.ReadIndex(path, TArchiveFolder::TReading::LibarchiveOnly);
        // Without this check, a reader that always fell back would pass, as libarchive would be
        // compared with itself. In the rows marked false, this is the check that counts.
        QCOMPARE(own->readByOwnZipReader, ownReader);
        QVERIFY(!theirs->readByOwnZipReader);
        // Guards against two readings that agree only because both found nothing.
        QVERIFY(theirs->items.size() > 1); // the top folder and an entry at least
        QCOMPARE(Describe(*own), Describe(*theirs));
    }

    void archiveExtensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("archive");
        // Upper case counts too, and so does a single compressed file such as "l.gz".
        for (const char *yes : {"a.zip", "A.ZIP", "b.tar.gz", "c.tgz", "d.7z", "e.rar", "f.iso",
                                "g.tar.zst", "h.deb", "i.rpm", "j.cab", "k.cpio", "l.gz"})
            QTest::newRow(yes) << yes << true;
        // Documents and packages that are zips inside still open as files, not as folders. ".zip"
        // has nothing before its extension, and "txt" has no extension at all.
        for (const char *no : {"doc.docx", "book.epub", "x.jar", "y.apk", "z.odt", ".zip", "txt"})
            QTest::newRow(no) << no << false;
    }
    void archiveExtensions()
    {
        QFETCH(QString, name);
        QFETCH(bool, archive);
        QCOMPARE(HasArchiveExtension(name), archive);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestCoreArchive)
#include "tst_core_archive.moc"
