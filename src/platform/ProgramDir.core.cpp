#include "platform/ProgramDir.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <unistd.h>

namespace {
struct TProgramDirCache
{
    QMutex mutex;
    bool decided = false;
    QByteArray tavrixDir; ///< the TAVRIX_DIR text the folder was decided for
    QString folder;
};

TProgramDirCache &Cache()
{
    static TProgramDirCache cache;
    return cache;
}

QString ExecutableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (the console options) /proc tells the same.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    return target.isEmpty() ? QDir::currentPath() : QFileInfo(target).absolutePath();
}

QString Decide()
{
    TProgramDirFacts facts;
    facts.tavrixDir = qEnvironmentVariable("TAVRIX_DIR");
    facts.currentDir = QDir::currentPath();
    facts.executableDir = ExecutableDir();
    facts.executableDirWritable = ::access(QFile::encodeName(facts.executableDir), W_OK) == 0;
    facts.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (facts.configHome.isEmpty() || QDir::isRelativePath(facts.configHome))
        facts.configHome = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = ChooseProgramDir(facts);
    // The per-user folder is made on first use; the others exist already.
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    // Saves killed mid-way leave their temporaries; ours go before anything is written.
    RemoveStaleSaveTemporaries(folder);
    return folder;
}
} // namespace

bool IsInstalledLayout(const QString &executableDir)
{
    const QDir bin(executableDir);
    return bin.dirName() == QLatin1String("bin") &&
           QFileInfo(bin.absoluteFilePath(QStringLiteral("../share/tavrix"))).isDir();
}

QString ChooseProgramDir(const TProgramDirFacts &facts)
{
    if (!facts.tavrixDir.isEmpty()) {
        const QString dir =
            QDir::cleanPath(QDir(facts.currentDir).absoluteFilePath(facts.tavrixDir));
        if (QFileInfo(dir).isDir())
            return WithSlash(dir);
    }
    if (!facts.executableDirWritable || IsInstalledLayout(facts.executableDir))
        return WithSlash(QDir::cleanPath(facts.configHome + QStringLiteral("/tavrix")));
    return WithSlash(QDir::cleanPath(facts.executableDir));
}

void InitProgramDir()
{
    ProgramDir();
}

QString ProgramDir()
{
    TProgramDirCache &cache = Cache();
    const QMutexLocker lock(&cache.mutex);
    // Only a test sets another TAVRIX_DIR while running; each setting is decided once.
    const QByteArray env = qgetenv("TAVRIX_DIR");
    if (!cache.decided || env != cache.tavrixDir) {
        cache.folder = Decide();
        cache.tavrixDir = env;
        cache.decided = true;
    }
    return cache.folder;
}

QString ProgramFile(const QString &fileName)
{
    return ProgramDir() + fileName;
}

QString FindHelpFile(const QString &programDir, const QString &executableDir)
{
    const QString name = QStringLiteral("Help.html");
    const QString places[] = {WithSlash(programDir) + name, WithSlash(executableDir) + name,
                              WithSlash(executableDir) + QStringLiteral("../share/tavrix/") + name};
    for (const QString &place : places)
        if (QFileInfo(place).isFile())
            return QDir::cleanPath(place);
    return QString();
}

QString HelpFile()
{
    return FindHelpFile(ProgramDir(), ExecutableDir());
}
