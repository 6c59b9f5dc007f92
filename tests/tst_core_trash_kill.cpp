// Trash moves killed at each of their steps: a child process moves a file to the test's trash
// under strace, which kills it (SIGKILL) on entering one of the move's system calls. No info file
// is ever empty, and the next move into that trash (or the next delete job) removes what the
// killed one left, so no info file names a file still in place; entries of other programs stay.
#include "CoreSupport.h"

#include "fileops/TDeleteJob.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {
using CoreSupport::MakeFile;
using CoreSupport::ReadAll;

constexpr char kChildVariable[] = "TAVRIX_TRASH_CHILD";
constexpr char kOurs[] = ".tavrix-trashinfo-";

/// The Path= of an info file, decoded; empty when it has none.
QString InfoPath(const QByteArray &info)
{
    for (const QByteArray &line : info.split('\n'))
        if (line.startsWith("Path="))
            return QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
    return {};
}

/// A whole info file: what trash-list and gio read.
bool IsWhole(const QByteArray &info)
{
    return info.startsWith("[Trash Info]\n") && !InfoPath(info).isEmpty() &&
           info.contains("\nDeletionDate=") && info.endsWith('\n');
}

} // namespace

class TestTrashKill : public QObject
{
    Q_OBJECT
    std::unique_ptr<CoreSupport::TDir> m_dir;
    QString m_work, m_trash;

    /// Moves \a path to the trash in a child process that strace kills on entering the first of
    /// \a syscalls; empty \a syscalls lets it run. False when it did not end as asked.
    bool MoveInChild(const QString &path, const QString &syscalls)
    {
        return RunChild(path,
                        syscalls.isEmpty()
                            ? QString()
                            : QStringLiteral("inject=%1:signal=KILL:when=1").arg(syscalls),
                        syscalls.isEmpty());
    }

    /// Moves \a path to the trash in a child process under strace with \a tampering (an -e
    /// expression, or none); true when it ended with the move's success as \a succeeds says.
    bool RunChild(const QString &path, const QString &tampering, bool succeeds)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), path);
        child.setProcessEnvironment(env);
        QStringList args{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
        if (!tampering.isEmpty())
            args << QStringLiteral("-e") << tampering;
        args << QCoreApplication::applicationFilePath();
        child.start(QStringLiteral("strace"), args);
        if (!child.waitForFinished(60000))
            return false;
        // strace reports its child's death by the signal as its own.
        const bool ended = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        return succeeds == ended;
    }

    /// The trash holds no empty or broken info file, none that names a file still in place, and
    /// (once swept, \a swept) nothing of ours that has no entry in files/.
    void CheckTrash(bool swept)
    {
        const QDir info(m_trash + QStringLiteral("info"));
        for (const QString &name :
             info.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            const QByteArray content = ReadAll(info.filePath(name));
            if (name.startsWith(QLatin1String(kOurs))) {
                QVERIFY2(!swept, qPrintable(name));
                continue;
            }
            QVERIFY2(name.endsWith(QLatin1String(".trashinfo")), qPrintable(name));
            QVERIFY2(IsWhole(content), qPrintable(name + QLatin1Char(' ') + content));
            if (name == QLatin1String("foreign.trashinfo"))
                continue; // another program's leftover: not ours to judge
            if (swept) {
                const QString entry =
                    m_trash + QStringLiteral("files/") + name.chopped(int(strlen(".trashinfo")));
                QVERIFY2(QFileInfo::exists(entry), qPrintable(name));
                QVERIFY2(!QFileInfo::exists(InfoPath(content)), qPrintable(name));
            }
        }
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace is not installed");
    }
    void init()
    {
        m_dir = std::make_unique<CoreSupport::TDir>(QStringLiteral("trashkill"));
        QVERIFY(m_dir->IsValid());
        m_work = m_dir->Path() + QStringLiteral("work/");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->Path() + QStringLiteral("xdg")));
        m_trash = m_dir->Path() + QStringLiteral("xdg/Trash/");
        // What another program left: an info file without its entry, and a whole entry.
        MakeFile(m_trash + QStringLiteral("info/foreign.trashinfo"),
                 "[Trash Info]\nPath=" + QFile::encodeName(m_work + QStringLiteral("gone.txt")) +
                     "\nDeletionDate=2026-12-31T10:00:00\n");
        MakeFile(m_trash + QStringLiteral("files/kept.txt"), "kept");
        MakeFile(m_trash + QStringLiteral("info/kept.txt.trashinfo"),
                 "[Trash Info]\nPath=/somewhere/kept.txt\nDeletionDate=2026-12-31T10:00:00\n");
    }
    void cleanup() { m_dir.reset(); }

    void aKilledMoveLeavesNoFalseInfo_data()
    {
        QTest::addColumn<QString>("syscalls");
        QTest::addColumn<bool>("byJob"); // swept by a delete job, else by a trash move
        QTest::newRow("writing the info") << "write" << false;
        QTest::newRow("naming the info") << "link,linkat" << false;
        QTest::newRow("moving the entry") << "renameat2,rename,renameat" << false;
        QTest::newRow("moving the entry, swept by a delete job")
            << "renameat2,rename,renameat" << true;
        QTest::newRow("after the move") << "unlink,unlinkat" << false;
        QTest::newRow("not killed") << "" << false;
    }
    void aKilledMoveLeavesNoFalseInfo()
    {
        QFETCH(QString, syscalls);
        QFETCH(bool, byJob);
        const QString doc = MakeFile(m_work + QStringLiteral("doc.txt"), "doc");
        const QString other = MakeFile(m_work + QStringLiteral("other.txt"), "other");
        if (byJob) {
            // This process swept the trash already: the job sweeps it again.
            QVERIFY(MoveToTrash(MakeFile(m_work + QStringLiteral("first.txt"), "1")));
        }
        QVERIFY(MoveInChild(doc, syscalls));
        CheckTrash(false);
        if (QTest::currentTestFailed())
            return;

        if (byJob) {
            TDeleteEntry entry;
            entry.path = other;
            TDeleteJob job({entry});
            QSignalSpy finished(&job, &TDeleteJob::Finished);
            job.Start();
            QVERIFY(finished.wait(60000));
            QCOMPARE(int(job.Results().front().state), int(TDeleteEntry::TState::Done));
        } else {
            QVERIFY(MoveToTrash(other));
        }
        CheckTrash(true);
        if (QTest::currentTestFailed())
            return;
        // The file is in its place or in the trash, whole, and the others' entries are as they
        // were.
        const QString trashed = m_trash + QStringLiteral("files/doc.txt");
        QVERIFY(QFileInfo::exists(doc) != QFileInfo::exists(trashed));
        QCOMPARE(ReadAll(QFileInfo::exists(doc) ? doc : trashed), QByteArray("doc"));
        QCOMPARE(QFileInfo::exists(trashed),
                 syscalls.isEmpty() || syscalls.startsWith(QLatin1String("unlink")));
        QVERIFY(QFileInfo::exists(m_trash + QStringLiteral("info/foreign.trashinfo")));
        QCOMPARE(ReadAll(m_trash + QStringLiteral("files/kept.txt")), QByteArray("kept"));
        QVERIFY(QFileInfo::exists(m_trash + QStringLiteral("info/kept.txt.trashinfo")));
    }

    void withoutHardLinksTheWholeInfoIsRenamedIntoPlace()
    {
        // A file system without hard links (FAT) refuses link(2) with EPERM.
        const QString doc = MakeFile(m_work + QStringLiteral("doc.txt"), "doc");
        QVERIFY(RunChild(doc, QStringLiteral("inject=link,linkat:error=EPERM"), true));
        QVERIFY(!QFileInfo::exists(doc));
        QCOMPARE(ReadAll(m_trash + QStringLiteral("files/doc.txt")), QByteArray("doc"));
        const QByteArray info = ReadAll(m_trash + QStringLiteral("info/doc.txt.trashinfo"));
        QVERIFY2(IsWhole(info), info.constData());
        QCOMPARE(InfoPath(info), doc);
        CheckTrash(true);
    }

    void aTemporaryOfARunningWriterStaysUntilOld_data()
    {
        QTest::addColumn<bool>("old");
        QTest::newRow("fresh") << false;
        QTest::newRow("two hours old") << true;
    }
    void aTemporaryOfARunningWriterStaysUntilOld()
    {
        QFETCH(bool, old);
        // A move of another process that runs (the test's parent), between naming its info
        // file and moving the entry.
        const QString temp = m_trash + QStringLiteral("info/") + QLatin1String(kOurs) +
                             QString::number(getppid()) + QStringLiteral("-abc");
        const QString named = m_trash + QStringLiteral("info/busy.txt.trashinfo");
        MakeFile(temp, "[Trash Info]\nPath=" + QFile::encodeName(m_work + "busy.txt") +
                           "\nDeletionDate=2027-01-01T10:00:00\n");
        QCOMPARE(::link(QFile::encodeName(temp).constData(), QFile::encodeName(named).constData()),
                 0);
        if (old) {
            const struct utimbuf times = {time(nullptr) - 7200, time(nullptr) - 7200};
            QCOMPARE(::utime(QFile::encodeName(temp).constData(), &times), 0);
        }
        QVERIFY(MoveToTrash(MakeFile(m_work + QStringLiteral("x.txt"))));
        QCOMPARE(QFileInfo::exists(temp), !old);
        QCOMPARE(QFileInfo::exists(named), !old);
    }
};

int main(int argc, char **argv)
{
    // The child of the kill cases: one trash move, nothing else.
    const QByteArray child = qgetenv(kChildVariable);
    if (!child.isEmpty())
        return MoveToTrash(QFile::decodeName(child)) ? 0 : 1;
    QCoreApplication app(argc, argv);
    TestTrashKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_core_trash_kill.moc"
