// Settings saves killed at each point of the writer: Tavrix.ini is the old file or the new one,
// never a mix, and the next start removes what the killed writers left behind.
#include "CoreSupport.h"
#include "platform/ProgramDir.h"
#include "platform/TextFile.h"
#include "settings/TIniFile.h"
#include "settings/TOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const char kChildVariable[] = "TAVRIX_SAVE_CHILD";
const QByteArray kOld = "; mine\r\n[Exts]\r\nText=.txt\r\n[Sets]\r\nCopywithOS=1\r\n";

// What the settings window's OK saves, with every value changed.
TOptions NewOptions()
{
    TOptions options;
    options.VideoExts = QStringLiteral(".v1.v2");
    options.AudioExts = QStringLiteral(".a1");
    options.TextExts = QStringLiteral(".t1.t2");
    options.ImageExts = QStringLiteral(".i1");
    options.DeleteBasket = true;
    options.SystemIcons = true;
    options.CopywithOS = false;
    return options;
}

// The child's whole life: the save, nothing before it that a kill point could count.
int SaveChild(const QByteArray &path)
{
    TIniFile ini(QFile::decodeName(path));
    NewOptions().Save(ini);
    return 0;
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A temporary of the writer's pattern made by hand: the name a save of \a pid writes.
QString MakeTemporary(const QString &folder, qint64 pid, const QString &kind = QString())
{
    const QString path =
        folder + QStringLiteral(".Tavrix.ini.tavrix-save-%1-k%2").arg(pid).arg(kind);
    if (kind == QLatin1String("dir"))
        QDir().mkpath(path);
    else if (kind == QLatin1String("link"))
        QFile::link(QStringLiteral("/nonexistent"), path);
    else
        CoreSupport::MakeFile(path, "half");
    return QFileInfo(path).fileName();
}

void MakeOld(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const struct timeval times[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    lutimes(native.constData(), times);
}

qint64 DeadPid()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}
} // namespace

class TestSaveKill : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("TAVRIX_DIR"); }

    void killedSaveLeavesTheOldOrTheNewFile()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        CoreSupport::TDir dir(QStringLiteral("savekill"));
        const QString folder = dir.Path();
        const QString path = dir.File(QStringLiteral("Tavrix.ini"));
        // The new file as a save that is not killed writes it.
        CoreSupport::MakeFile(path, kOld);
        {
            TIniFile ini(path);
            NewOptions().Save(ini);
        }
        const QByteArray fresh = CoreSupport::ReadAll(path);
        QVERIFY(fresh != kOld);

        int kills = 0;
        for (const char *call : {"write", "fsync", "rename"}) {
            int point = 1;
            for (;; ++point) {
                QVERIFY2(point < 100, call);
                CoreSupport::MakeFile(path, kOld);
                QProcess child;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QString::fromLatin1(kChildVariable), path);
                child.setProcessEnvironment(env);
                child.start(strace,
                            {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                             QStringLiteral("/dev/null"), QStringLiteral("-e"),
                             QStringLiteral("inject=%1:signal=KILL:when=%2")
                                 .arg(QLatin1String(call))
                                 .arg(point),
                             QCoreApplication::applicationFilePath()});
                QVERIFY(child.waitForFinished(60000));
                const QByteArray now = CoreSupport::ReadAll(path);
                QVERIFY2(now == kOld || now == fresh,
                         qPrintable(QStringLiteral("killed at %1 %2:\n").arg(call).arg(point) +
                                    QString::fromUtf8(now)));
                if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) {
                    QCOMPARE(now, fresh);
                    break;
                }
                ++kills;
            }
            // The save reached this call at least once before it ran to its end.
            QVERIFY2(point > 1, call);
        }
        QVERIFY(kills >= 3);
        // Killed writers leave their temporaries; the next start removes them.
        QVERIFY(Entries(folder).size() > 1);
        qputenv("TAVRIX_DIR", QFile::encodeName(folder));
        InitProgramDir();
        QCOMPARE(ProgramDir(), folder);
        QCOMPARE(Entries(folder), QStringList{QStringLiteral("Tavrix.ini")});
    }

    // Only our own stale temporaries go: of the writer's pattern, regular files we own, whose
    // writer is gone or that are old.
    void startUpRemovesOnlyOurOwnStaleTemporaries()
    {
        CoreSupport::TDir dir(QStringLiteral("sweep"));
        const QString folder = dir.Path();
        CoreSupport::MakeFile(dir.File(QStringLiteral("Tavrix.ini")), kOld);
        const qint64 dead = DeadPid();
        QStringList kept{QStringLiteral("Tavrix.ini")};
        const QString gone = MakeTemporary(folder, dead);
        const QString oldOfLive = MakeTemporary(folder, getpid(), QStringLiteral("old"));
        MakeOld(folder + oldOfLive);
        kept << MakeTemporary(folder, getpid()); // a save running now
        kept << MakeTemporary(folder, dead, QStringLiteral("dir"));
        kept << MakeTemporary(folder, dead, QStringLiteral("link"));
        for (const char *name : {".Tavrix.ini.k3j2h", "Tavrix.ini.tavrix-save-1-a",
                                 ".Tavrix.ini.tavrix-save-x-a", ".Tavrix.ini.tavrix-save-1-"}) {
            CoreSupport::MakeFile(dir.File(QString::fromLatin1(name)), "mine");
            MakeOld(dir.File(QString::fromLatin1(name)));
            kept << QString::fromLatin1(name);
        }
        if (geteuid() == 0) {
            // Another user's, with our pattern and a dead writer.
            const QString foreign = MakeTemporary(folder, dead, QStringLiteral("foreign"));
            QCOMPARE(chown(QFile::encodeName(folder + foreign).constData(), 4242, 4242), 0);
            kept << foreign;
        }
        qputenv("TAVRIX_DIR", QFile::encodeName(folder));
        InitProgramDir();
        QCOMPARE(ProgramDir(), folder);
        kept.sort();
        QCOMPARE(Entries(folder), kept);
        QVERIFY(!QFileInfo::exists(folder + gone));
        QVERIFY(!QFileInfo::exists(folder + oldOfLive));
    }
};

int main(int argc, char *argv[])
{
    // Started again by the test under strace: the child that saves.
    if (const QByteArray path = qgetenv(kChildVariable); !path.isEmpty())
        return SaveChild(path);
    QCoreApplication app(argc, argv);
    TestSaveKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_core_savekill.moc"
