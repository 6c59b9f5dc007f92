/*
 * Moves files, folders and links to the trash inside a throwaway tree and checks what lands there:
 * the entry under files/ and, under info/, a .trashinfo with its escaped path and deletion time.
 * init() builds a new tree for each test and points XDG_DATA_HOME into it, so the trash does not
 * exist until a move makes it. Other tests cover moves that must be refused, where the entry has
 * to stay. The last ones ask TopDirTrash() for the trash of a top folder, with an ordinary folder
 * in that role.
 */
#include "CoreSupport.h"
#include "Undeletable.h"

#include "fileops/EntryOps.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using CoreSupport::MakeFile;
using CoreSupport::ReadAll;

// lstat reports a link itself, not its target. If it fails, the zeroed struct gives mode 0, which
// no expected mode equals.
mode_t ModeOf(const QString &path)
{
    struct stat st
    {
    };
    lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}
} // namespace

// Each test owns its tree: init() creates it and cleanup() deletes it, folder included, even after
// a failed check.
class TestTrash : public QObject
{
    Q_OBJECT
    QTemporaryDir *m_tree = nullptr;
    QString m_root; // the test tree, ending in "/"
    // Only the path where the home trash is expected; init() does not make the folder.
    QString m_trash;

private slots:
    // Some tests change XDG_DATA_HOME, so it has to be set again before each one.
    void init()
    {
        m_tree = new QTemporaryDir(QStringLiteral(TAVRIX_TEST_TMP "/trash-XXXXXX"));
        QVERIFY(m_tree->isValid());
        m_root = m_tree->path() + QLatin1Char('/');
        // The trash of the tests lies on the test tree's file system, never the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root + QStringLiteral("xdg")));
        m_trash = m_root + QStringLiteral("xdg/Trash");
    }
    void cleanup()
    {
        delete m_tree;
        m_tree = nullptr;
    }

    // A relative XDG_DATA_HOME is ignored and the default below the home folder applies. Only the
    // path is asked for here, so the user's real trash is not touched.
    void homeTrashFollowsXdgDataHome()
    {
        QCOMPARE(HomeTrashDir(), m_trash);
        qputenv("XDG_DATA_HOME", "relative/path");
        QCOMPARE(HomeTrashDir(), QDir::homePath() + QStringLiteral("/.local/share/Trash"));
    }

    void filesAndFoldersGoToTrashWithTheirInfo()
    {
        const QString file = MakeFile(m_root + QStringLiteral("work/a.txt"), "alpha");
        MakeFile(m_root + QStringLiteral("work/d/e/f.txt"), "deep");
        QString trashed;
        QVERIFY(MoveToTrash(file, &trashed));
        QCOMPARE(trashed, m_trash + QStringLiteral("/files/a.txt"));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(ReadAll(trashed), QByteArray("alpha"));
        const QByteArray info = ReadAll(m_trash + QStringLiteral("/info/a.txt.trashinfo"));
        const QList<QByteArray> lines = info.split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the end
        QCOMPARE(lines[0], QByteArray("[Trash Info]"));
        // The slash is excluded from the escaping, so the path keeps its separators while other
        // special bytes become %XX.
        QCOMPARE(lines[1], "Path=" + QUrl::toPercentEncoding(QFile::encodeName(file), "/"));
        QVERIFY(lines[2].startsWith("DeletionDate="));
        // "DeletionDate=" is 13 characters long; the rest is an ISO time without a zone, read as
        // local time and so comparable with currentDateTime().
        const QDateTime when =
            QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate);
        QVERIFY(when.isValid());
        QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);

        const QString folder = m_root + QStringLiteral("work/d");
        // The slash at the end must not lead to an empty name: the folder still arrives as "d",
        // with its contents and a single info file for the whole.
        QVERIFY(MoveToTrash(folder + QLatin1Char('/'), &trashed));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(ReadAll(m_trash + QStringLiteral("/files/d/e/f.txt")), QByteArray("deep"));
        QVERIFY(QFileInfo::exists(m_trash + QStringLiteral("/info/d.trashinfo")));
        // The trash folders are the user's alone.
        QCOMPARE(ModeOf(m_trash + QStringLiteral("/files")) & 0777, mode_t(0700));
        QCOMPARE(ModeOf(m_trash + QStringLiteral("/info")) & 0777, mode_t(0700));
    }

    void sameNameTwiceKeepsBoth()
    {
        const QString first = MakeFile(m_root + QStringLiteral("one/report.txt"), "1");
        const QString second = MakeFile(m_root + QStringLiteral("two/report.txt"), "2");
        const QString third = MakeFile(m_root + QStringLiteral("three/.profile"), "3");
        const QString fourth = MakeFile(m_root + QStringLiteral("four/.profile"), "4");
        QString t1, t2, t3, t4;
        QVERIFY(MoveToTrash(first, &t1));
        QVERIFY(MoveToTrash(second, &t2));
        QVERIFY(MoveToTrash(third, &t3));
        QVERIFY(MoveToTrash(fourth, &t4));
        // The number goes before the extension. In ".profile" the leading dot starts no extension,
        // so the number goes to the end there.
        QCOMPARE(QFileInfo(t2).fileName(), QStringLiteral("report.2.txt"));
        QCOMPARE(QFileInfo(t4).fileName(), QStringLiteral(".profile.2"));
        QCOMPARE(ReadAll(t1), QByteArray("1"));
        QCOMPARE(ReadAll(t2), QByteArray("2"));
        // The info of the second file holds its own source path, so the two entries can be told
        // apart.
        QVERIFY(ReadAll(m_trash + QStringLiteral("/info/report.2.txt.trashinfo"))
                    .contains("Path=" + QUrl::toPercentEncoding(QFile::encodeName(second), "/")));
    }

    // A file name may have 255 bytes on the usual Linux file systems, and ".trashinfo" takes 10 of
    // them, which leaves 245 for the name in the trash. A name of 250 bytes is legal for the
    // source but has to be shortened even on its first move.
    void longNamesTwiceKeepBoth_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no extension") << QString(250, QLatin1Char('n'));
        // 244 bytes fit the first time, as 254 with ".trashinfo". The second time ".2" makes it
        // 246, or 256 with the suffix, so only the numbered name needs shortening.
        QTest::newRow("extension") << QString(240, QLatin1Char('e')) + QStringLiteral(".txt");
        // Just 125 characters, so a limit counted in characters and not in bytes would let this
        // name through.
        QTest::newRow("cyrillic") << QString(125, QChar(0x0436)); // 250 bytes of UTF-8
        // 246 bytes, one too many, ending in a character of two UTF-16 units.
        QTest::newRow("emoji") << QStringLiteral("ab") +
                                      QString::fromUcs4(U"\U0001F600").repeated(61);
    }
    void longNamesTwiceKeepBoth()
    {
        QFETCH(QString, name);
        const QString first = MakeFile(m_root + QStringLiteral("one/") + name, "1");
        const QString second = MakeFile(m_root + QStringLiteral("two/") + name, "2");
        QString t1, t2;
        QVERIFY(MoveToTrash(first, &t1));
        QVERIFY(MoveToTrash(second, &t2));
        QVERIFY(t1 != t2);
        // Shortened at a whole character: no half of a pair becomes a replacement mark.
        QVERIFY(!t1.contains(QChar(QChar::ReplacementCharacter)));
        // No row has a question mark in its name, so one could only come from a character cut in
        // half.
        QVERIFY(!t1.contains(QLatin1Char('?')));
        QCOMPARE(ReadAll(t1), QByteArray("1"));
        QCOMPARE(ReadAll(t2), QByteArray("2"));
        // The info file is named after the name in the trash, shortened and numbered, not after
        // the original one.
        QVERIFY(QFileInfo::exists(m_trash + QStringLiteral("/info/") + QFileInfo(t2).fileName() +
                                  QStringLiteral(".trashinfo")));
    }

    void namesAreEscapedInTheInfo()
    {
        // The percent sign has to be escaped itself, as %25, or decoding the path would misread
        // it; the spaces and the Cyrillic letters need escaping too.
        const QString file = MakeFile(m_root + QStringLiteral("Отчёт за 100%.txt"));
        QVERIFY(MoveToTrash(file));
        const QByteArray info =
            ReadAll(m_trash + QStringLiteral("/info/Отчёт за 100%.txt.trashinfo"));
        const qsizetype at = info.indexOf("Path=");
        QVERIFY(at >= 0);
        // Takes what lies between "Path=" and the line end. With "[Trash Info]" and its newline
        // before it, at is 13; for a newline at 40 the value starts at 18 and has 40 - 13 - 5 = 22
        // bytes.
        const QByteArray path = info.mid(at + 5, info.indexOf('\n', at) - at - 5);
        QVERIFY(!path.contains(' '));
        QCOMPARE(QFile::decodeName(QByteArray::fromPercentEncoding(path)), file);
    }

    void aLinkGoesItselfNotItsTarget()
    {
        const QString target = MakeFile(m_root + QStringLiteral("target.txt"), "t");
        const QString link = m_root + QStringLiteral("link");
        QVERIFY(QFile::link(target, link));
        QString trashed;
        // Following the link would trash target.txt and leave a link to nothing behind.
        QVERIFY(MoveToTrash(link, &trashed));
        QVERIFY(QFileInfo(trashed).isSymLink());
        QCOMPARE(ReadAll(target), QByteArray("t"));
    }

    void dotDotAfterALinkIsTheFolderTheSystemFinds()
    {
        // "link/.." is the folder above the link's target, not the folder holding the link.
        const QString meant = MakeFile(m_root + QStringLiteral("real/x.txt"), "meant");
        QDir().mkpath(m_root + QStringLiteral("real/dir"));
        const QString other = MakeFile(m_root + QStringLiteral("x.txt"), "other");
        QVERIFY(QFile::link(m_root + QStringLiteral("real/dir"), m_root + QStringLiteral("link")));
        QString trashed;
        // Shortening the path as text would turn "link/../x.txt" into "x.txt" and trash the wrong
        // file; the links have to be resolved first.
        QVERIFY(MoveToTrash(m_root + QStringLiteral("link/../x.txt"), &trashed));
        QVERIFY(!QFileInfo::exists(meant));
        QCOMPARE(ReadAll(other), QByteArray("other"));
        QCOMPARE(ReadAll(trashed), QByteArray("meant"));
        // The info names the resolved place, real/x.txt, and not the path as it was given.
        QVERIFY(ReadAll(m_trash + QStringLiteral("/info/x.txt.trashinfo"))
                    .contains("Path=" + QUrl::toPercentEncoding(QFile::encodeName(meant), "/")));
    }

    void anEntryThatCannotMoveStaysAndLeavesNoInfo()
    {
        MakeFile(m_root + QStringLiteral("other.txt")); // makes the trash folders exist
        QVERIFY(MoveToTrash(m_root + QStringLiteral("other.txt")));
        TUndeletable stuck(m_root, QStringLiteral("stuck"));
        QVERIFY(stuck.IsValid());
        // The trash folders exist by now, so the failure comes from moving this entry and not from
        // making the trash.
        QVERIFY(!MoveToTrash(stuck.Path()));
        QVERIFY(QFileInfo::exists(stuck.Path()));
        // Nothing of the failed move is left, not even under a hidden name.
        QCOMPARE(QDir(m_trash + QStringLiteral("/info")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("other.txt.trashinfo")});
        QCOMPARE(QDir(m_trash + QStringLiteral("/files"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("other.txt")});
    }

    void withoutATrashNothingMoves()
    {
        // A home trash that cannot be made: its folder would sit below a plain file.
        MakeFile(m_root + QStringLiteral("plain"));
        // Making a folder below a plain file fails for root as well, whom folder permissions would
        // not stop.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root + QStringLiteral("plain/xdg")));
        const QString file = MakeFile(m_root + QStringLiteral("keep.txt"), "k");
        QVERIFY(TrashTargetFor(file).trashDir.isEmpty());
        QVERIFY(!MoveToTrash(file));
        // Without a trash ShellDelete() must refuse too, and not fall back to deleting the file
        // for good.
        QVERIFY(!ShellDelete(file));
        QCOMPARE(ReadAll(file), QByteArray("k"));
    }

    void dotNamesAndMissingEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("parent") << "sub/..";
        QTest::newRow("self") << "sub/.";
        QTest::newRow("parent entry") << "sub/[..]";
        QTest::newRow("missing") << "sub/none.txt";
    }
    // Taken literally, "sub/.." is the whole test tree and "sub/." the folder sub, so accepting
    // either would carry off kept.txt.
    void dotNamesAndMissingEntriesAreRefused()
    {
        QFETCH(QString, relative);
        MakeFile(m_root + QStringLiteral("sub/kept.txt"));
        QVERIFY(!ShellDelete(m_root + relative));
        QVERIFY(QFileInfo::exists(m_root + QStringLiteral("sub/kept.txt")));
        // The refusal comes before the trash is prepared: even its files folder has not been made.
        QVERIFY(!QFileInfo::exists(m_trash + QStringLiteral("/files")));
    }

    // The shared .Trash counts only if it is a real folder with the sticky bit; then the user's
    // part is a subfolder named by the uid. Otherwise .Trash-uid beside it is used, and if that
    // name is taken by a file there is no trash at all.
    void topDirTrash_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // relative to the top folder; empty: none
        const QString uid = QString::number(getuid());
        QTest::newRow("nothing yet") << ""
                                     << ".Trash-" + uid;
        QTest::newRow("shared sticky") << "sticky"
                                       << ".Trash/" + uid;
        QTest::newRow("shared not sticky") << "nosticky"
                                           << ".Trash-" + uid;
        QTest::newRow("shared is a link") << "link"
                                          << ".Trash-" + uid;
        QTest::newRow("own is a file") << "ownfile"
                                       << "";
    }
    void topDirTrash()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        const QString top = m_root + QStringLiteral("top");
        QVERIFY(QDir().mkpath(top));
        const QByteArray shared = QFile::encodeName(top + QStringLiteral("/.Trash"));
        if (setup == QLatin1String("sticky") || setup == QLatin1String("nosticky")) {
            QVERIFY(mkdir(shared.constData(), 0777) == 0);
            // mkdir's mode is cut by the umask, 0777 to 0755 with 022, so chmod sets the exact
            // bits, the sticky one (01000) among them.
            QVERIFY(chmod(shared.constData(), setup == QLatin1String("sticky") ? 01777 : 0777) ==
                    0);
        } else if (setup == QLatin1String("link")) {
            const QString real = m_root + QStringLiteral("elsewhere");
            QVERIFY(mkdir(QFile::encodeName(real).constData(), 0777) == 0);
            // The target has the sticky bit and would do as a shared trash, so only its being
            // reached through a link can rule it out.
            QVERIFY(chmod(QFile::encodeName(real).constData(), 01777) == 0);
            QVERIFY(QFile::link(real, QFile::decodeName(shared)));
        } else if (setup == QLatin1String("ownfile")) {
            MakeFile(top + QStringLiteral("/.Trash-") + QString::number(getuid()));
        }
        // The call does more than name the folder: nothing above has made it, yet it must exist
        // afterwards with mode 0700.
        const QString trash = TopDirTrash(top);
        if (expected.isEmpty()) {
            QVERIFY(trash.isEmpty());
            return;
        }
        QCOMPARE(trash, top + QLatin1Char('/') + expected);
        QVERIFY(QFileInfo(trash).isDir());
        QCOMPARE(ModeOf(trash) & 0777, mode_t(0700));
    }

    // A folder with the right name but another owner is refused, and no other name is tried in its
    // place. Root's own folder is .Trash-0; 12345 merely has to differ from 0.
    void sharedTrashOfSomeoneElseIsNotUsed()
    {
        if (geteuid() != 0)
            QSKIP("needs root to give a folder away");
        const QString top = m_root + QStringLiteral("top");
        const QString own = top + QStringLiteral("/.Trash-0");
        QVERIFY(QDir().mkpath(own));
        QVERIFY(chown(QFile::encodeName(own).constData(), 12345, 12345) == 0);
        QVERIFY(TopDirTrash(top).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_core_trash.moc"
