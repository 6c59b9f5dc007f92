// The finder on real trees: masks, content search and its chunk borders, walking order,
// links and loops, stop and restart, and input that must never hang it.
#include "platform/Attributes.h"
#include "search/SearchLogic.h"
#include "search/TFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What one search delivered. Use a fresh one for each search: RunSearch waits for completed to
// rise above 0 and would return at once on a used one.
struct TRun
{
    QStringList dirs;
    /// Reported entries relative to the root; folders end in "/".
    QStringList found;
    // Filled together with found and foundDirs, so the same index in all three is the same event.
    QList<TSearchRec> recs;
    QStringList foundDirs;
    // A count and not a flag, so that a completion delivered twice is noticed.
    int completed = 0;
    QObject *sender = nullptr;
};

// The handlers keep a reference to run, which must live as long as they can be called; root is
// copied.
void Hook(TFinder &finder, TRun &run, const QString &root)
{
    finder.OnChangeDirectory = [&run](QObject *sender, const QString &dir) {
        run.sender = sender;
        run.dirs.append(dir);
    };
    finder.OnFileFound = [&run, root](QObject *, const QString &dir, const TSearchRec &rec) {
        // Goes through the stored bytes of folder and name, then cuts the root off. With an empty
        // root the whole path stays.
        QString rel = QFile::decodeName(rec.NativeFolder + rec.NativeName).mid(root.size());
        // 0x10 is the attribute bit of a folder.
        if (rec.Attr & 0x10)
            rel += QLatin1Char('/');
        run.found.append(rel);
        run.recs.append(rec);
        run.foundDirs.append(dir);
    };
    finder.OnCompleted = [&run](QObject *) { ++run.completed; };
}

// Runs one search to its end on this thread's event loop.
bool RunSearch(TFinder &finder, TRun &run, int timeoutMs = 60000)
{
    finder.Start();
    // The wait runs the event loop, through which the worker's results reach the handlers. A
    // search that hangs ends here with false instead of blocking the test run.
    if (!QTest::qWaitFor([&run] { return run.completed > 0; }, timeoutMs))
        return false;
    return run.completed == 1;
}

// A temporary folder filled from a short text and removed with the object.
class TTree
{
public:
    TTree()
        : m_dir(QStringLiteral(TAVRIX_TEST_TMP "/finder-XXXXXX"))
    {}
    // Ends in "/", as the folders reported by the finder do, so that results can be compared and
    // cut by length.
    QString Root() const { return m_dir.path() + QLatin1Char('/'); }
    QByteArray NativeRoot() const { return QFile::encodeName(Root()); }
    /// "path=content" (a "{N}" prefix stands for N bytes 'x'), "folder/", "link@target".
    void Make(const QString &spec) const
    {
        for (const QString &entry : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (entry.contains(QLatin1Char('@'))) {
                const QString link = Root() + entry.section(QLatin1Char('@'), 0, 0);
                QDir().mkpath(QFileInfo(link).absolutePath());
                // The target is stored as written, so a relative one counts from the folder of the
                // link. A check that fails in here leaves only this helper: the test is marked as
                // failed but runs on.
                QVERIFY(QFile::link(entry.section(QLatin1Char('@'), 1), link));
            } else if (entry.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(Root() + entry);
            } else {
                const QString name = entry.section(QLatin1Char('='), 0, 0);
                // Takes all after the first "=", so the content may hold further ones; an entry
                // without "=" becomes an empty file.
                QString text = entry.section(QLatin1Char('='), 1);
                QByteArray content;
                // Only a number at the very start is expanded: "{2}ab{3}" gives "xxab{3}", where
                // the later braces stay as text.
                if (text.startsWith(QLatin1Char('{'))) {
                    const int close = text.indexOf(QLatin1Char('}'));
                    content = QByteArray(text.mid(1, close - 1).toInt(), 'x');
                    text = text.mid(close + 1);
                }
                content += text.toUtf8();
                File(name, content);
            }
        }
    }
    // Creates the folders on the way first, so the order of entries in a spec does not matter.
    void File(const QString &name, const QByteArray &content) const
    {
        QDir().mkpath(QFileInfo(Root() + name).absolutePath());
        QFile f(Root() + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

class TstCoreFinder : public QObject
{
    Q_OBJECT
private slots:
    void masks_data();
    void masks();
    void search_data();
    void search();
    void sizeInKb_data();
    void sizeInKb();
    void defaultsAndDirectoryesCopy();
    void walkingOrderAndTrailingSlash();
    void smallerFilesAreNeverOpened();
    void emptyListCompletesAtOnce();
    void missingStartFolderIsReportedOnly();
    void senderIsTheWorker();
    void stopDeliversNothingAfterIt();
    void runningUntilTheCompletionIsDelivered();
    void secondStartDuringSearch();
    void sparseFileBeyondFourGiB();
    void linkToAncestorIsNotFollowed();
    void bindMountLoopIsNotEnteredAgain();
    void specialFilesAndOddNames();
    void procAndSysSearchesEnd();
    void fileShorterThanItsRecordedSize();
    void recordHoldsSizeTimeAndStoredAttributes();
    void unreadableEntriesAreSkipped();
    void folderRemovedWhileWalked();
    void deletingTheFinderWhileItRuns();
    void contentReadersKeepTheWalkingOrderAndFacts();
};

void TstCoreFinder::masks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("matches");
    // "*.*" takes any name, even one without a dot.
    QTest::newRow("star dot star, no dot") << "README"
                                           << "*.*" << true;
    QTest::newRow("star dot star, dot") << "a.b.c"
                                        << "*.*" << true;
    QTest::newRow("star alone") << ".hidden"
                                << "*" << true;
    // An empty mask matches nothing, in contrast to "*".
    QTest::newRow("empty mask") << "a"
                                << "" << false;
    QTest::newRow("case") << "PHOTO.BMP"
                          << "*.bmp" << true;
    // Names are compared without case in Cyrillic too, unlike file content, where only Latin
    // letters fold.
    QTest::newRow("cyrillic case") << "ФОТО.txt"
                                   << "фото.*" << true;
    QTest::newRow("question one") << "a.txt"
                                  << "?.txt" << true;
    QTest::newRow("question not none") << ".txt"
                                       << "?.txt" << false;
    QTest::newRow("question not two") << "ab.txt"
                                      << "?.txt" << false;
    QTest::newRow("star none") << ".txt"
                               << "*.txt" << true;
    // The mask has to cover the name to its end; a fitting part in the middle is not enough.
    QTest::newRow("ext only at end") << "a.txt.gz"
                                     << "*.txt" << false;
    // A closing ".*" also stands for no extension at all.
    QTest::newRow("dot star without dot") << "abc"
                                          << "abc.*" << true;
    // The star first stops at "X", where "b" is followed by "X" and not "c"; the matcher must go
    // back and let the star take "XbX".
    QTest::newRow("backtrack") << "aXbXbc"
                               << "a*bc" << true;
    QTest::newRow("no match") << "abc"
                              << "abd" << false;
}

void TstCoreFinder::masks()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, matches);
    QCOMPARE(MatchesMask(name, mask), matches);
}

void TstCoreFinder::search_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("subDirs");
    QTest::addColumn<QStringList>("expected");

    // The expected lists are in sorted order, as search() sorts what it found. Hidden entries and
    // folders are reported like files.
    QTest::newRow("every entry with *.*")
        << "a.txt=x;noext=y;.hid=z;d/;d/e.bin=z"
        << "*.*"
        << "" << true << QStringList{".hid", "a.txt", "d/", "d/e.bin", "noext"};
    QTest::newRow("folders match like files") << "d1/;d1/dx.txt;f.txt"
                                              << "d*"
                                              << "" << true << QStringList{"d1/", "d1/dx.txt"};
    // The folder "dx" fits the mask, but as it has no content it is left out whenever a text is
    // given.
    QTest::newRow("text never reports a folder") << "dx/;dx/in.txt=x;dx/out.txt=y"
                                                 << "*"
                                                 << "x" << true << QStringList{"dx/in.txt"};
    QTest::newRow("mask case and ?") << "A.TXT;ab.txt;b.txt"
                                     << "?.txt"
                                     << "" << true << QStringList{"A.TXT", "b.txt"};
    // Besides the folding this has a file shorter than the text and one that differs in its last
    // letter.
    QTest::newRow("ascii folding") << "up=xxABCxx;mixed=aBc;no=abd;short=ab"
                                   << "*"
                                   << "abc" << true << QStringList{"mixed", "up"};
    // Content is compared as bytes and only A to Z folds, so Cyrillic text must match in its exact
    // case.
    QTest::newRow("cyrillic capitals keep their case") << "small=привет;caps=ПРИВЕТ"
                                                       << "*"
                                                       << "ПРИВЕТ" << true << QStringList{"caps"};
    QTest::newRow("cyrillic small keep their case") << "small=привет;caps=ПРИВЕТ"
                                                    << "*"
                                                    << "привет" << true << QStringList{"small"};
    // Rows long enough for the sixteen-position sieve, and short ones that only the tail sees.
    QTest::newRow("cyrillic case in long files") << "small={64}привет{64};caps={64}ПРИВЕТ{64}"
                                                 << "*"
                                                 << "привет" << true << QStringList{"small"};
    // The text starts and ends with a character that has no case. File "c" differs from it just
    // there, and "b" ends with the match.
    QTest::newRow("edges that are no letters") << "a={50}-7Q-{50};b={50}-7q-;c={50}_7q_{50};d=-7Q-"
                                               << "*"
                                               << "-7q-" << true << QStringList{"a", "b", "d"};
    QTest::newRow("only A-Z fold, not @ to `") << "at={50}@X@{50};tick={50}`X`{50}"
                                               << "*"
                                               << "`x`" << true << QStringList{"tick"};
    // First and last byte of the text are the same one here.
    QTest::newRow("one letter") << "z1={40}Z{40};z2=z;z3={80}"
                                << "*"
                                << "z" << true << QStringList{"z1", "z2"};
    // In "e1" and "e2" the match ends with the last byte of the file. "e3" lacks that byte, so a
    // search that looked past the data could report it.
    QTest::newRow("at the very end of a chunk") << "e1={17}needle;e2={200}NEEDLE;e3={200}needl"
                                                << "*"
                                                << "needle" << true << QStringList{"e1", "e2"};
    // The first chunk holds bytes 0 to 32766. In "s1" the text starts at 32765, with two bytes
    // before the border and four after it; "s2" has five before and one after, "s3" starts right
    // on the border and "s4" ends right before it.
    QTest::newRow("straddling the 32767 border")
        << "s1={32765}needle;s2={32762}needle;s3={32767}needle;s4={32761}needle"
        << "*"
        << "needle" << true << QStringList{"s1", "s2", "s3", "s4"};
    // The text comes after 98290 bytes, nearly three times 32767, so what is carried over a border
    // must hold for later chunks too.
    QTest::newRow("border of later chunks") << "far={98290}needle;none={98290}needl"
                                            << "*"
                                            << "needle" << true << QStringList{"far"};
    // The first hit settles a file; further ones must not report it again.
    QTest::newRow("one report per file")
        << "many=needle needle needle;big={40000}needle{40000}needle"
        << "*"
        << "NEEDLE" << true << QStringList{"big", "many"};
    // The file in the sub-folder fits the mask and is missing only because the folder is not
    // entered.
    QTest::newRow("SearchSubDir off") << "top.txt;sub/;sub/deep.txt"
                                      << "*.txt"
                                      << "" << false << QStringList{"top.txt"};
    QTest::newRow("empty mask finds nothing") << "a;b/"
                                              << ""
                                              << "" << true << QStringList{};
    // The text is as long as a whole chunk; the search must still come to an end, and the list
    // fixes what it reports then.
    QTest::newRow("text of 32767 bytes ends")
        << QStringLiteral("exact={32767};larger={40000}") << "*" << QString(32767, QLatin1Char('x'))
        << true << QStringList{"exact"};
    // A file smaller than the text cannot hold it.
    QTest::newRow("text longer than the file") << "tiny=abc"
                                               << "*"
                                               << "abcd" << true << QStringList{};
}

// Builds the tree of the row, runs one search and compares the sorted result; the file system
// gives entries in no promised order.
void TstCoreFinder::search()
{
    QFETCH(QString, tree);
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(bool, subDirs);
    QFETCH(QStringList, expected);
    TTree t;
    t.Make(tree);
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = mask;
    finder.ContainingText = text;
    finder.SearchSubDir = subDirs;
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    QStringList found = run.found;
    found.sort();
    QCOMPARE(found, expected);
}

// Rounds to the nearest KB, and a half goes to the even neighbour: 512 is 0.5 and gives 0, 1536 is
// 1.5 and gives 2, 9728 is 9.5 and gives 10, 20992 is 20.5 and gives 20.
void TstCoreFinder::sizeInKb_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("kb");
    QTest::newRow("511") << qint64(511) << qint64(0);
    QTest::newRow("512 to even 0") << qint64(512) << qint64(0);
    QTest::newRow("513") << qint64(513) << qint64(1);
    QTest::newRow("1536 to even 2") << qint64(1536) << qint64(2);
    QTest::newRow("9.5 KB") << qint64(9728) << qint64(10);
    // The even neighbour lies below here; rounding halves up would give 21.
    QTest::newRow("20.5 KB") << qint64(20992) << qint64(20);
    // Beyond 32 bits, so the product has to be worked out in qint64.
    QTest::newRow("5 GiB") << qint64(5) * 1024 * 1024 * 1024 << qint64(5) * 1024 * 1024;
}

void TstCoreFinder::sizeInKb()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, kb);
    QCOMPARE(qint64(SizeInKb(bytes)), kb);
}

void TstCoreFinder::defaultsAndDirectoryesCopy()
{
    TFinder finder;
    QCOMPARE(finder.Directoryes(), QStringList{"/"});
    QCOMPARE(finder.FileMask, QStringLiteral("*.exe"));
    QVERIFY(finder.ContainingText.isEmpty());
    QVERIFY(finder.SearchSubDir);
    QCOMPARE(finder.ThreadPriority, tpNormal);
    // Empty entries are dropped when the list is set, and the finder keeps its own copy: a later
    // change of the caller's list has no effect.
    QStringList given{"", "/a/", "", "/b/"};
    finder.SetDirectoryes(given);
    QCOMPARE(finder.Directoryes(), (QStringList{"/a/", "/b/"}));
    given[1] = "/changed/";
    QCOMPARE(finder.Directoryes(), (QStringList{"/a/", "/b/"}));
}

void TstCoreFinder::walkingOrderAndTrailingSlash()
{
    TTree t;
    t.Make("a/x/y/;a/z/;b/;b/w/;f.txt");
    TFinder finder;
    QString start = t.Root();
    start.chop(1); // no trailing "/": searched as if it had one
    finder.SetDirectoryes({start});
    finder.FileMask = "*.txt";
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    // The root, a, a/x, a/x/y, a/z, b and b/w are seven folders, each announced although only the
    // root holds a match.
    QCOMPARE(run.dirs.size(), 7);
    QCOMPARE(run.dirs.first(), t.Root());
    for (const QString &d : std::as_const(run.dirs))
        QVERIFY2(d.endsWith('/'), qPrintable(d));
    QCOMPARE(run.foundDirs, QStringList{t.Root()});
    // Depth first, parent before children: a subtree is walked in one stretch.
    for (int i = 0; i < run.dirs.size(); ++i) {
        // Each pair and triple of folders is compared as path prefixes; the "/" at the end keeps
        // "a/" from matching "ab/".
        for (int j = i + 1; j < run.dirs.size(); ++j) {
            // A later folder that is a prefix of an earlier one would be a parent after its child,
            // or the same folder twice.
            QVERIFY(!run.dirs[i].startsWith(run.dirs[j]));
            // If the third lies under the first, the one between must as well: the order a/, b/,
            // a/x/ would fail here.
            for (int k = j + 1; k < run.dirs.size(); ++k)
                if (run.dirs[k].startsWith(run.dirs[i]))
                    QVERIFY2(run.dirs[j].startsWith(run.dirs[i]), qPrintable(run.dirs.join(' ')));
        }
    }
}

void TstCoreFinder::smallerFilesAreNeverOpened()
{
    TTree t;
    // The text has three bytes, the files two, three and seven: just below, equal and above.
    t.Make("small=ab;equal=abc;big=xxxxabc");
    // Non-blocking, so that the read loop below ends when no event is left instead of waiting for
    // the next.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fd >= 0);
    // The watch starts after the files were written, so the only opens it sees are those made from
    // here on.
    QVERIFY(inotify_add_watch(fd, t.NativeRoot().constData(), IN_OPEN) >= 0);
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*";
    finder.ContainingText = "abc";
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    QStringList opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            // An event for the watched folder itself carries no name.
            if (e->len)
                opened.append(QString::fromUtf8(e->name));
            // The name is padded and len counts the padding, so this lands on the next event; the
            // buffer is aligned for the same structure.
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(fd);
    QVERIFY2(!opened.contains("small"), qPrintable(opened.join(' ')));
    // These two show that the watch does report opens, without which the check above would prove
    // nothing.
    QVERIFY(opened.contains("equal"));
    QVERIFY(opened.contains("big"));
    run.found.sort();
    QCOMPARE(run.found, (QStringList{"big", "equal"}));
}

void TstCoreFinder::emptyListCompletesAtOnce()
{
    TFinder finder;
    // Nothing remains of this list once the empty entries are dropped; the search must still
    // report its completion, or a caller would wait for ever.
    finder.SetDirectoryes({"", ""});
    TRun run;
    Hook(finder, run, QString());
    QVERIFY(RunSearch(finder, run));
    QVERIFY(run.dirs.isEmpty());
    QVERIFY(run.found.isEmpty());
    QCOMPARE(run.completed, 1);
}

void TstCoreFinder::missingStartFolderIsReportedOnly()
{
    TTree t;
    t.Make("there/;there/a.txt");
    TFinder finder;
    // The folder that is missing and the share address are announced but yield nothing, and the
    // search goes on with the next folder in the list.
    finder.SetDirectoryes({t.Root() + "missing", t.Root() + "there/", "smb://127.0.0.9/share/"});
    finder.FileMask = "*.*";
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    QCOMPARE(run.dirs,
             (QStringList{t.Root() + "missing/", t.Root() + "there/", "smb://127.0.0.9/share/"}));
    QCOMPARE(run.found, QStringList{"there/a.txt"});
}

void TstCoreFinder::senderIsTheWorker()
{
    TTree t;
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    QVERIFY(run.sender);
    QCOMPARE(run.sender, static_cast<QObject *>(finder.Worker()));
    // The completion can be delivered a moment before the thread itself has ended, hence the wait.
    QTRY_VERIFY(finder.Worker()->isFinished());
    QVERIFY(!finder.Running());
}

namespace {
// Many folders, so a search runs long enough to be stopped.
void MakeWideTree(const TTree &t, int folders, int files)
{
    for (int d = 0; d < folders; ++d) {
        const QString dir = t.Root() + QStringLiteral("d%1/").arg(d);
        QDir().mkpath(dir);
        for (int f = 0; f < files; ++f)
            QFile(dir + QStringLiteral("f%1.txt").arg(f)).open(QIODevice::WriteOnly);
    }
}
} // namespace

void TstCoreFinder::stopDeliversNothingAfterIt()
{
    TTree t;
    MakeWideTree(t, 400, 20);
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*.txt";
    TRun run;
    Hook(finder, run, t.Root());
    bool stopped = false;
    int foundAtStop = -1, dirsAtStop = -1;
    // Takes the place of the handler from Hook, while the folder and completion handlers stay.
    // Only the number of results matters, so a plain mark is stored.
    finder.OnFileFound = [&](QObject *, const QString &, const TSearchRec &) {
        run.found.append("x");
        if (!stopped && run.found.size() == 5) {
            finder.Stop(); // from inside a handler: the events already queued are dropped
            stopped = true;
            foundAtStop = run.found.size();
            dirsAtStop = run.dirs.size();
        }
    };
    finder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(stopped, 30000);
    // Once the worker has ended it can queue nothing more; only then do the two calls below bring
    // out whatever is still waiting.
    QTRY_VERIFY(finder.Worker()->isFinished());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(run.found.size(), foundAtStop);
    QCOMPARE(run.dirs.size(), dirsAtStop);
    // The completion is dropped too: a stopped search does not report one.
    QCOMPARE(run.completed, 0);
    QVERIFY(!finder.Running());
}

// A window that closes once the worker has ended, its results still queued, must still stop
// the search: else those results and the completion arrive after the close.
void TstCoreFinder::runningUntilTheCompletionIsDelivered()
{
    TTree t;
    MakeWideTree(t, 3, 2);
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*.txt";
    TRun run;
    Hook(finder, run, t.Root());
    finder.Start();
    // This thread delivers nothing while it waits: every event is still queued.
    QVERIFY(finder.Worker()->wait(60000));
    QVERIFY(run.found.isEmpty());
    // The thread is over, yet Running stays true because its results have not been handed out.
    QVERIFY(finder.Running());
    finder.Stop();
    QVERIFY(!finder.Running());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QVERIFY(run.found.isEmpty());
    QCOMPARE(run.completed, 0);

    // Left to run, it counts as running until the completion is handed over.
    finder.Start();
    QVERIFY(finder.Worker()->wait(60000));
    QVERIFY(finder.Running());
    QTRY_COMPARE(run.completed, 1);
    QVERIFY(!finder.Running());
    QCOMPARE(run.found.size(), 6);
}

// Starts a second search from the third result of the first. After that exactly one more result
// may come, the only file of the small tree, and exactly one completion in all.
void TstCoreFinder::secondStartDuringSearch()
{
    TTree big, small;
    MakeWideTree(big, 400, 20);
    small.Make("only.txt");
    TFinder finder;
    finder.SetDirectoryes({big.Root()});
    finder.FileMask = "*.txt";
    TRun run;
    Hook(finder, run, QString());
    bool restarted = false;
    int foundBefore = 0;
    finder.OnFileFound = [&](QObject *, const QString &dir, const TSearchRec &) {
        run.foundDirs.append(dir);
        if (!restarted && run.foundDirs.size() == 3) {
            restarted = true;
            foundBefore = run.foundDirs.size();
            // The new list is set while the old worker may still be walking; it applies to the
            // start that follows.
            finder.SetDirectoryes({small.Root()});
            // Start from a handler of the running search: stop, wait, fresh worker.
            finder.Start();
        }
    };
    finder.OnCompleted = [&](QObject *) { ++run.completed; };
    finder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(run.completed == 1, 30000);
    QCOMPARE(run.foundDirs.size(), foundBefore + 1);
    QCOMPARE(run.foundDirs.last(), small.Root());
    // Checked once more after the worker has ended, in case something of the first search arrives
    // late.
    QTRY_VERIFY(finder.Worker()->isFinished());
    QCoreApplication::processEvents();
    QCOMPARE(run.completed, 1);
    QCOMPARE(run.foundDirs.size(), foundBefore + 1);
}

void TstCoreFinder::sparseFileBeyondFourGiB()
{
    TTree t;
    const QByteArray path = t.NativeRoot() + "sparse.bin";
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    const off_t size = off_t(5) << 30;
    // Cut to 32 bits this offset would be 12345, so a search that kept its position in 32 bits
    // would go wrong here.
    const off_t at = (off_t(4) << 30) + 12345;
    // Setting the length and writing six bytes leaves the rest as a hole that reads as zeros, so
    // hardly any disk space is needed.
    const bool ok = ftruncate(fd, size) == 0 && pwrite(fd, "Needle", 6, at) == 6;
    // Closed before the skip, which leaves the function.
    close(fd);
    if (!ok)
        QSKIP("the file system of the build tree holds no 5 GiB sparse file");
    t.Make("other.bin={100}");
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*.bin";
    finder.ContainingText = "needle";
    TRun run;
    Hook(finder, run, t.Root());
    // More than 4 GiB have to be read before the text comes, hence the longer limit.
    QVERIFY(RunSearch(finder, run, 240000));
    QCOMPARE(run.found, QStringList{"sparse.bin"});
    QCOMPARE(run.recs.first().Size, qint64(size));
}

void TstCoreFinder::linkToAncestorIsNotFollowed()
{
    TTree t;
    // "up" leads to the root and "self" to the folder it lies in; following either would never
    // end. "tofile" leads to a file and is reported without a "/".
    t.Make("d/;d/f.txt;d/up@..;d/self@.;tofile@d/f.txt");
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*";
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    run.found.sort();
    // Links are reported by name, a link to a folder as a folder, and never entered.
    QCOMPARE(run.found, (QStringList{"d/", "d/f.txt", "d/self/", "d/up/", "tofile"}));
    QCOMPARE(run.dirs, (QStringList{t.Root(), t.Root() + "d/"}));
}

void TstCoreFinder::bindMountLoopIsNotEnteredAgain()
{
    TTree t;
    t.Make("a/;a/b/;a/b/loop/;a/b/f.txt");
    const QByteArray source = t.NativeRoot() + "a";
    // After the mount this folder is "a" once more. It is a real folder and not a link, so
    // refusing to follow links is not enough to end the walk.
    const QByteArray target = t.NativeRoot() + "a/b/loop";
    if (mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("bind mounts need root with the right to mount");
    // Unmounts on whichever way the function is left. Locals go in reverse order: first the
    // finder, then this, and last the tree, whose removal would otherwise run into the mounted
    // folder.
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { umount2(path.constData(), MNT_DETACH); }
    } unmount{target};
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*.txt";
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    QCOMPARE(run.found, QStringList{"a/b/f.txt"});
    // The loop folder is not even announced.
    QCOMPARE(run.dirs, (QStringList{t.Root(), t.Root() + "a/", t.Root() + "a/b/"}));
}

void TstCoreFinder::specialFilesAndOddNames()
{
    TTree t;
    t.Make("plain=needle");
    const QByteArray root = t.NativeRoot();
    // Opening a pipe for reading blocks until someone writes, so a search that opened it would
    // hang.
    QCOMPARE(mkfifo((root + "fifo").constData(), 0644), 0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = root + "sock";
    // A socket address holds only a short path. When the root of the tree is too long the socket
    // is left out, and the count further down goes by this. The test for "less than" leaves room
    // for the closing zero.
    const bool haveSocket = size_t(sockPath.size()) < sizeof addr.sun_path;
    if (haveSocket) {
        memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
        QCOMPARE(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    }
    // Reading this device never reaches an end.
    QVERIFY(symlink("/dev/zero", (root + "zero").constData()) == 0);
    // Not valid UTF-8 and with a line break inside; created and compared as bytes, since text
    // could not give the name back.
    const QByteArray odd = "bad\xff\xfe name\nline";
    const int fd = open((root + odd).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "needle", 6), ssize_t(6));
    close(fd);

    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*";
    finder.ContainingText = "needle";
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    // Closing the socket leaves its entry in the folder, so the search by name below still sees
    // it.
    close(s);
    QCOMPARE(run.recs.size(), 2); // never the FIFO, the socket or the device
    QByteArrayList names;
    for (const TSearchRec &r : std::as_const(run.recs))
        names.append(r.NativeName);
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QByteArrayList{odd, "plain"}));

    // With no text nothing has to be opened, so the special entries now count by name: plain, the
    // odd name, the pipe and the link, plus the socket where there is one.
    TRun byName;
    finder.ContainingText.clear();
    Hook(finder, byName, t.Root());
    QVERIFY(RunSearch(finder, byName));
    QCOMPARE(byName.recs.size(), haveSocket ? 5 : 4);
    for (const TSearchRec &r : std::as_const(byName.recs))
        if (r.NativeName == "fifo")
            QVERIFY(r.Attr & 0x04); // a pipe shows as a system entry
    // The temporary folder's own removal reads names as text and would miss this one.
    unlink((root + odd).constData());
}

// A sysfs file records 4096 bytes and holds a few: the state of a file that shrank after it was
// listed. What it holds is found, nothing beyond it, and the search ends.
void TstCoreFinder::fileShorterThanItsRecordedSize()
{
    const QString folder = QStringLiteral("/sys/kernel/");
    QFile f(folder + "profiling");
    // The recorded size must exceed 16 so that the longest text below, 15 bytes and two line
    // breaks, is not ruled out by size and the file really gets read.
    if (QFileInfo(f).size() <= 16 || !f.open(QIODevice::ReadOnly))
        QSKIP("no sysfs file with a recorded size beyond its content");
    const QByteArray content = f.readAll().trimmed();
    if (content.isEmpty() || content.size() >= 16)
        QSKIP("sysfs file of an unexpected form");
    // The file ends with a single line break, so its content is found while the same with two line
    // breaks reaches one byte beyond the true end.
    for (const auto &[text, found] : {std::pair{QString::fromLatin1(content), true},
                                      std::pair{QString::fromLatin1(content + "\n\n"), false}}) {
        TFinder finder;
        finder.SetDirectoryes({folder});
        finder.FileMask = "profiling";
        finder.ContainingText = text;
        finder.SearchSubDir = false;
        TRun run;
        Hook(finder, run, folder);
        QVERIFY(RunSearch(finder, run));
        QCOMPARE(run.found, found ? QStringList{"profiling"} : QStringList{});
    }
}

void TstCoreFinder::recordHoldsSizeTimeAndStoredAttributes()
{
    TTree t;
    t.Make("sys.txt=12345;ro.txt=1;plain.txt=;d/");
    // Attributes are kept in extended attributes of the file, which not every file system has.
    if (!SetEntryAttributes(t.Root() + "sys.txt", 0x04 | 0x20) ||
        !SetEntryAttributes(t.Root() + "ro.txt", 0x01 | 0x02))
        QSKIP("the build tree keeps no user extended attributes");
    // Made after the attributes were set, and expected to show those of its target.
    QVERIFY(QFile::link(t.Root() + "sys.txt", t.Root() + "link.txt"));
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*";
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    QCOMPARE(run.recs.size(), 5);
    for (const TSearchRec &r : std::as_const(run.recs)) {
        const QString path = QFile::decodeName(r.NativeFolder + r.NativeName);
        const QFileInfo info(path);
        QCOMPARE(r.Attr, ReadEntryAttributes(path));
        // QFileInfo follows the link, so size and time of link.txt are those of sys.txt; a folder
        // counts as size 0.
        QCOMPARE(r.Size, info.isDir() ? 0 : info.size());
        QCOMPARE(r.Time, info.lastModified().toSecsSinceEpoch());
        QCOMPARE(r.IsLink, r.Name == "link.txt");
    }
    const auto attrOf = [&](const char *name) {
        for (const TSearchRec &r : std::as_const(run.recs))
            if (r.Name == QLatin1String(name))
                return r.Attr;
        return ~0u;
    };
    QVERIFY(attrOf("sys.txt") & 0x04);
    QVERIFY(attrOf("link.txt") & 0x04); // a link shows what it points to
    QVERIFY(attrOf("ro.txt") & 0x02);
    QVERIFY(!(attrOf("plain.txt") & 0x06));
}

void TstCoreFinder::procAndSysSearchesEnd()
{
    TFinder finder;
    finder.SetDirectoryes({"/proc/self/"});
    finder.FileMask = "*";
    finder.ContainingText = "x";
    finder.SearchSubDir = false;
    TRun run;
    Hook(finder, run, "/proc/self/");
    // Files of recorded size 0 are never read, so not one of them can block.
    QVERIFY(RunSearch(finder, run));
    for (const TSearchRec &r : std::as_const(run.recs))
        QVERIFY2(r.Size > 0, r.NativeName.constData());

    TRun names;
    finder.SetDirectoryes({"/proc/"});
    // A mask that fits nothing: the test is only that the walk ends, with processes coming and
    // going under /proc meanwhile.
    finder.FileMask = "*.no-such-name";
    finder.ContainingText.clear();
    finder.SearchSubDir = true;
    Hook(finder, names, "/proc/");
    QVERIFY(RunSearch(finder, names, 120000));
    QVERIFY(names.dirs.size() > 1);

    // /sys is full of links to folders above; they are never entered, so the walk ends.
    TRun sys;
    // Mask, empty text and SearchSubDir stay as set for the search before.
    finder.SetDirectoryes({"/sys/"});
    Hook(finder, sys, "/sys/");
    QVERIFY(RunSearch(finder, sys, 120000));
    QVERIFY(sys.dirs.size() > 1);
}

void TstCoreFinder::unreadableEntriesAreSkipped()
{
    // Permissions do not hold root back, so nothing would be unreadable.
    if (geteuid() == 0)
        QSKIP("root reads every file and folder");
    TTree t;
    t.Make("closed/;closed/in.txt=needle;locked.txt=needle;open.txt=needle");
    QVERIFY(chmod(QFile::encodeName(t.Root() + "closed").constData(), 0) == 0);
    QVERIFY(chmod(QFile::encodeName(t.Root() + "locked.txt").constData(), 0) == 0);
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*.txt";
    finder.ContainingText = "needle";
    TRun run;
    Hook(finder, run, t.Root());
    QVERIFY(RunSearch(finder, run));
    // Gives the rights back before the checks, which may leave the function; the temporary folder
    // could not be emptied otherwise. The locked file needs no such step, as removing it depends
    // on its folder.
    chmod(QFile::encodeName(t.Root() + "closed").constData(), 0755);
    QCOMPARE(run.found, QStringList{"open.txt"});
    // A folder that cannot be read is still announced, only nothing in it is reported.
    QVERIFY(run.dirs.contains(t.Root() + "closed/"));
}

void TstCoreFinder::folderRemovedWhileWalked()
{
    TTree t;
    MakeWideTree(t, 200, 5);
    TFinder finder;
    finder.SetDirectoryes({t.Root()});
    finder.FileMask = "*.txt";
    TRun run;
    Hook(finder, run, t.Root());
    bool removed = false;
    // Removes all the folders when the third is announced, while the worker may be anywhere in the
    // tree. What was found depends on timing, so only the completion is checked.
    finder.OnChangeDirectory = [&](QObject *, const QString &dir) {
        run.dirs.append(dir);
        if (!removed && run.dirs.size() == 3) {
            removed = true;
            // Must cover the same number of folders as MakeWideTree made.
            for (int d = 0; d < 200; ++d)
                QDir(t.Root() + QStringLiteral("d%1").arg(d)).removeRecursively();
        }
    };
    QVERIFY(RunSearch(finder, run));
    QVERIFY(removed);
}

void TstCoreFinder::deletingTheFinderWhileItRuns()
{
    TTree t;
    MakeWideTree(t, 300, 20);
    // Outside the block, because the handlers refer to it and its count is needed after the finder
    // is gone.
    TRun run;
    {
        TFinder finder;
        finder.SetDirectoryes({t.Root()});
        finder.FileMask = "*";
        Hook(finder, run, t.Root());
        finder.Start();
        // One delivered event shows that the search is under way when the block ends.
        QTRY_VERIFY(!run.dirs.isEmpty());
    } // stops and waits; the program would abort on a running thread otherwise
    const int seen = run.found.size();
    QCoreApplication::processEvents();
    // A result still queued for the deleted finder would raise the count.
    QCOMPARE(run.found.size(), seen);
}

void TstCoreFinder::contentReadersKeepTheWalkingOrderAndFacts()
{
    // Files of many sizes, so the readers finish out of order; the text in some of them, a few
    // of those with stored attributes; folders in between, whose changes must stay in place.
    TTree t;
    QStringList hits;
    for (int d = 0; d < 12; ++d) {
        for (int f = 0; f < 15; ++f) {
            const QString name = QStringLiteral("d%1/f%2.txt").arg(d).arg(f);
            // Every fourth of the 180 files holds the text, 45 in all.
            const bool hit = (d * 15 + f) % 4 == 0;
            // Sizes jump up and down from one file to the next: 10 bytes for f=0, 160010 for f=1,
            // 40010 for f=3.
            QByteArray content((f * 37 % 11) * 40000 + 10, 'y');
            if (hit)
                content.insert(content.size() / 2, "the Needle here");
            QDir().mkpath(t.Root() + QStringLiteral("d%1").arg(d));
            QFile file(t.Root() + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
            if (hit)
                hits << name;
        }
        QDir().mkpath(t.Root() + QStringLiteral("d%1/sub").arg(d));
    }
    // hits[1] is d0/f4.txt and hits[5] is d1/f5.txt. The log writes attributes in decimal, so 0x04
    // with 0x20 reads 36 and 0x01 with 0x02 reads 3.
    const bool attrs = SetEntryAttributes(t.Root() + hits[1], 0x04 | 0x20) &&
                       SetEntryAttributes(t.Root() + hits[5], 0x01 | 0x02);

    const auto search = [&](int threads) {
        TFinder finder;
        finder.Threads = threads;
        finder.SetDirectoryes({t.Root()});
        finder.FileMask = "*";
        finder.ContainingText = "NEEDLE";
        // Folders and hits share one list, so a hit that slips past a change of folder shows up as
        // a difference.
        QStringList log;
        int completed = 0;
        finder.OnChangeDirectory = [&](QObject *, const QString &dir) {
            log << QStringLiteral("dir ") + dir.mid(t.Root().size());
        };
        finder.OnFileFound = [&](QObject *, const QString &, const TSearchRec &rec) {
            log << QStringLiteral("hit %1 %2 %3")
                       .arg(QFile::decodeName(rec.NativeFolder + rec.NativeName)
                                .mid(t.Root().size()))
                       .arg(rec.Size)
                       .arg(rec.Attr);
        };
        finder.OnCompleted = [&](QObject *) { ++completed; };
        finder.Start();
        // A search that does not end leaves a line of its own in the log, so the comparison fails
        // with a clear text.
        if (!QTest::qWaitFor([&] { return completed > 0; }, 60000))
            log << QStringLiteral("never completed");
        return log;
    };
    // A single reader sets the order to compare with. The tree does not change between the
    // searches, so the logs can be compared line by line without sorting.
    const QStringList one = search(1);
    QCOMPARE(one.filter(QRegularExpression("^hit ")).size(), hits.size());
    if (attrs) {
        QVERIFY2(one.filter(hits[1] + QStringLiteral(" ")).first().endsWith(" 36"),
                 qPrintable(one.filter(hits[1]).join(',')));
        QVERIFY(one.filter(hits[5] + QStringLiteral(" ")).first().endsWith(" 3"));
    }
    // The same events in the same order, however many threads read.
    for (int threads : {2, 8})
        QCOMPARE(search(threads), one);
}

// Provides a QCoreApplication without a GUI, which the event loop needs to deliver the results of
// the worker.
QTEST_GUILESS_MAIN(TstCoreFinder)
#include "tst_core_finder.moc"
