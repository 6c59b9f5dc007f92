// The delete job on real folders: local entries go to a trash of the test's own, share entries
// on a real smbd in the test's network namespace are deleted for good; every entry gets its
// result, a refusal is told for its entry alone, and a stop leaves the entries it did not reach.
#include "CoreSupport.h"
#include "Undeletable.h"
#include "smb/SmbFiles.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"

#include "fileops/TDeleteJob.h"
#include "platform/Attributes.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace SmbFixture;
using TState = TDeleteEntry::TState;

namespace {

std::vector<TDeleteEntry> EntriesOf(const QStringList &paths)
{
    std::vector<TDeleteEntry> entries;
    for (const QString &path : paths) {
        TDeleteEntry e;
        e.path = path;
        entries.push_back(e);
    }
    return entries;
}

/// Runs the job to its end; false when it never ended.
bool RunToEnd(TDeleteJob &job)
{
    QSignalSpy finished(&job, &TDeleteJob::Finished);
    job.Start();
    return finished.wait(60000) && job.IsFinished();
}

/// Stops the job as soon as it deleted something, and waits for its end.
bool StopAfterFirst(TDeleteJob &job)
{
    QSignalSpy finished(&job, &TDeleteJob::Finished);
    job.Start();
    QDeadlineTimer deadline(60000);
    while (job.DeletedCount() == 0 && finished.isEmpty() && !deadline.hasExpired()) {
    }
    job.Cancel();
    return (!finished.isEmpty() || finished.wait(60000)) && job.IsFinished();
}

QList<TState> States(const TDeleteJob &job)
{
    QList<TState> states;
    for (const TDeleteEntry &e : job.Results())
        states.append(e.state);
    return states;
}

} // namespace

class TestDeleteJob : public QObject
{
    Q_OBJECT
    std::unique_ptr<CoreSupport::TDir> m_dir;
    QString m_trash; // the test's home trash, ending in "/"
    std::unique_ptr<TSmbServer> m_server;
    QString m_share, m_ro; // local folders of smb://alpha/guest/ and smb://alpha/ro/
    int m_case = 0;

    QString FreshOnShare(QString &url) { return FreshOnGuest(m_share, m_case, url); }

private slots:
    void initTestCase()
    {
        if (!NetnsSkipReason().isEmpty())
            return; // the local cases run all the same
        m_server = std::make_unique<TSmbServer>(
            QStringLiteral("127.0.0.2"),
            QList<TShare>{{QStringLiteral("guest")}, {QStringLiteral("ro"), {}, true, false}});
        if (!m_server->Ready()) {
            m_server.reset();
            return;
        }
        m_share = m_server->Folder(0);
        m_ro = m_server->Folder(1);
        MakeFile(m_ro + "fixed.txt", "fixed");
    }
    void cleanupTestCase() { m_server.reset(); }
    void init()
    {
        m_dir = std::make_unique<CoreSupport::TDir>(QStringLiteral("deletejob"));
        QVERIFY(m_dir->IsValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->Path() + QStringLiteral("xdg")));
        m_trash = m_dir->Path() + QStringLiteral("xdg/Trash/");
    }
    void cleanup() { m_dir.reset(); }

    void localEntriesGoToTheTrashEachWithItsResult()
    {
        const QString root = m_dir->MakeDir(QStringLiteral("tree")) + QLatin1Char('/');
        m_dir->Make(QStringLiteral("tree/a.txt"), "alpha");
        m_dir->Make(QStringLiteral("tree/folder/inner.txt"), "inner");
        const QString locked = m_dir->Make(QStringLiteral("tree/locked.txt"), "locked");
        QVERIFY(SetEntryAttributes(locked, faReadOnly | faSystem));
        TUndeletable stuck(root, QStringLiteral("stuck"));
        QVERIFY(stuck.IsValid());
        std::vector<TDeleteEntry> entries = EntriesOf(
            {root + "a.txt", root + "folder", stuck.Path(), root + "never-there.txt", locked});
        entries[4].clearFirst = true;
        TDeleteJob job(std::move(entries));
        QVERIFY(RunToEnd(job));
        QVERIFY(job.UsedTrash());
        QVERIFY(!job.WasCancelled());
        QCOMPARE(States(job), (QList<TState>{TState::Done, TState::Done, TState::Failed,
                                             TState::Done, TState::Done}));
        // The refusal names its entry and the system's reason; the others went whole.
        const TDeleteEntry &refused = job.Results()[2];
        QVERIFY(refused.errorNumber != 0);
        QVERIFY2(refused.reason.contains(stuck.Path()), qPrintable(refused.reason));
        QVERIFY(QFileInfo::exists(stuck.Path()));
        QCOMPARE(CoreSupport::ReadAll(m_trash + "files/a.txt"), QByteArray("alpha"));
        QCOMPARE(CoreSupport::ReadAll(m_trash + "files/folder/inner.txt"), QByteArray("inner"));
        QVERIFY(QFileInfo::exists(m_trash + "info/folder.trashinfo"));
        // The read-only system entry was cleared before it went, so the trash can be emptied.
        QCOMPARE(ReadEntryAttributes(m_trash + "files/locked.txt") & (faReadOnly | faSystem), 0u);
        QCOMPARE(job.DeletedCount(), 3);
        QCOMPARE(QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("stuck")});
    }

    void aLocalStopLeavesWhatItDidNotReach()
    {
        // Enough that the stop comes long before the end, on several threads.
        constexpr int kFiles = 10000;
        const QString root = m_dir->MakeDir(QStringLiteral("many")) + QLatin1Char('/');
        QStringList paths;
        for (int i = 0; i < kFiles; ++i)
            paths.append(CoreSupport::MakeFile(root + QStringLiteral("f%1").arg(i), "x"));
        TDeleteJob job(EntriesOf(paths));
        QVERIFY(StopAfterFirst(job));
        QVERIFY(job.WasCancelled());
        int done = 0, waiting = 0;
        for (const TDeleteEntry &e : job.Results()) {
            QVERIFY2(e.state != TState::Failed, qPrintable(e.reason));
            // Each result says what the disk holds.
            QCOMPARE(QFileInfo::exists(e.path), e.state == TState::Waiting);
            (e.state == TState::Done ? done : waiting)++;
        }
        QVERIFY(done > 0);
        QVERIFY2(waiting > 0, "the stop came after the last entry");
        QCOMPARE(job.DeletedCount(), done);
    }

    void shareEntriesAreDeletedForGoodEachWithItsResult()
    {
        if (!m_server)
            QSKIP("no smbd in a namespace of the test's own here");
        QString url;
        const QString dir = FreshOnShare(url);
        MakeFile(dir + "a.txt", "a");
        MakeFile(dir + "Папка/в глубине/низ.txt", "low");
        OpenUp(dir + "Папка");
        OpenUp(dir + "Папка/в глубине");
        MakeFile(dir + "tree/loose.txt", "l");
        OpenUp(dir + "tree");
        TUndeletable stuck(dir + "tree/", QStringLiteral("stuck"));
        if (!stuck.IsValid())
            QSKIP("the share's folder cannot hold an immutable file here");
        MakeFile(dir + "keep.txt", "k");
        TDeleteJob job(EntriesOf({url + "a.txt", url + "tree", url + "Папка", url + "gone.txt",
                                  QStringLiteral("smb://alpha/ro/fixed.txt")}));
        QVERIFY(RunToEnd(job));
        QVERIFY(!job.UsedTrash());
        QCOMPARE(States(job), (QList<TState>{TState::Done, TState::Failed, TState::Done,
                                             TState::Done, TState::Failed}));
        // Each refusal is its own entry's, with the server's reason.
        QVERIFY2(job.Results()[1].reason.contains(url + "tree/stuck"),
                 qPrintable(job.Results()[1].reason));
        QCOMPARE(job.Results()[4].errorNumber, EACCES);
        QVERIFY2(job.Results()[4].reason.contains("smb://alpha/ro/fixed.txt"),
                 qPrintable(job.Results()[4].reason));
        QCOMPARE(Tree(dir), (QMap<QString, QByteArray>{
                                {"keep.txt", "k"}, {"tree", "<dir>"}, {"tree/stuck", "kept"}}));
        QVERIFY(QFileInfo::exists(m_ro + "fixed.txt"));
        // A share has no trash: nothing went to ours.
        QVERIFY(!QFileInfo::exists(m_trash));
    }

    void aStopOnAShareComesBetweenEntries()
    {
        if (!m_server)
            QSKIP("no smbd in a namespace of the test's own here");
        QString url;
        const QString dir = FreshOnShare(url);
        constexpr int kFiles = 3000;
        for (int i = 0; i < kFiles; ++i)
            MakeFile(dir + QStringLiteral("many/f%1.txt").arg(i), "x");
        OpenUp(dir + "many");
        MakeFile(dir + "after.txt", "a");
        TDeleteJob job(EntriesOf({url + "many", url + "after.txt"}));
        QVERIFY(StopAfterFirst(job));
        QVERIFY(job.WasCancelled());
        // The folder stopped part way, the entry after it was never reached; neither failed.
        QCOMPARE(States(job), (QList<TState>{TState::Waiting, TState::Waiting}));
        const int left = QDir(dir + "many").entryList(QDir::Files).size();
        QVERIFY2(left > 0 && left < kFiles, qPrintable(QString::number(left)));
        // The call the stop abandoned may still have reached the server.
        const qint64 uncounted = kFiles - left - job.DeletedCount();
        QVERIFY2(uncounted == 0 || uncounted == 1, qPrintable(QString::number(uncounted)));
        QVERIFY(QFileInfo::exists(dir + "after.txt"));
    }
};

int main(int argc, char **argv)
{
    return NetnsTestMain<QCoreApplication, TestDeleteJob>(argc, argv, "deljob");
}

#include "tst_core_deletejob.moc"
