#include "platform/ProgramDir.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
struct TProgramDirCache
{
    QMutex mutex;
    bool decided = false;
    QByteArray tavrixDir; ///< the TAVRIX_DIR text the folder was decided for
    QString folder;
    QString notice; ///< why the chosen folder was not used, until it is told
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

QString ConfigFolder(const QString &configHome)
{
    return WithSlash(QDir::cleanPath(configHome + QStringLiteral("/tavrix")));
}

QString Decide(QString &notice)
{
    TProgramDirFacts facts;
    facts.tavrixDir = qEnvironmentVariable("TAVRIX_DIR");
    facts.currentDir = QDir::currentPath();
    facts.executableDir = ExecutableDir();
    facts.executableDirWritable = ::access(QFile::encodeName(facts.executableDir), W_OK) == 0;
    facts.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (facts.configHome.isEmpty() || QDir::isRelativePath(facts.configHome))
        facts.configHome = QDir::homePath() + QStringLiteral("/.config");
    QString folder = ChooseProgramDir(facts);
    // Another user who may write into the folder could plant a settings file, a link in place
    // of one, or `run`: such a folder holds none of ours.
    notice.clear();
    if (QFileInfo(folder).isDir() && !IsTrustedFolder(folder)) {
        const QString own = ConfigFolder(facts.configHome);
        if (own != folder) {
            notice = QStringLiteral("Папка программы принадлежит другому пользователю или "
                                    "открыта другим для записи, Tavrix её не использует:\r%1\r"
                                    "Настройки и списки хранятся в папке:\r%2")
                         .arg(folder, own);
            folder = own;
        } else {
            notice = QStringLiteral("Папка настроек Tavrix открыта другим пользователям для "
                                    "записи:\r%1\rЗакройте её для них (chmod go-w).")
                         .arg(folder);
        }
    }
    // The per-user folder is made on first use, for our user alone; the others exist already.
    if (!QFileInfo(folder).isDir())
        MakeOwnFolder(folder);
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

bool IsTrustedOwner(uid_t owner)
{
    return owner == geteuid() || owner == 0;
}

bool IsTrustedFolder(const QString &folder)
{
    struct stat st
    {
    };
    return stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           IsTrustedOwner(st.st_uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakeOwnFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (QFileInfo(clean).isDir())
        return true;
    QDir().mkpath(QFileInfo(clean).absolutePath());
    return mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || errno == EEXIST;
}

QString MakePrivateFolder(QString *reason)
{
    // The session's own folder when it is really ours alone, else /tmp, where mkdtemp makes a
    // folder only we can enter.
    QList<QByteArray> bases;
    const QByteArray runtime =
        QFile::encodeName(QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    struct stat st
    {
    };
    if (runtime.startsWith('/') && lstat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 077) == 0)
        bases.append(runtime);
    bases.append(QByteArrayLiteral("/tmp"));
    int error = 0;
    for (const QByteArray &base : bases) {
        QByteArray name = base + "/tavrix-XXXXXX";
        if (mkdtemp(name.data()))
            return WithSlash(QFile::decodeName(name));
        error = errno;
    }
    if (reason)
        *reason = SystemErrorText(error);
    return QString();
}

QString TakeProgramDirNotice()
{
    ProgramDir();
    TProgramDirCache &cache = Cache();
    const QMutexLocker lock(&cache.mutex);
    return std::exchange(cache.notice, QString());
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
        return ConfigFolder(facts.configHome);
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
        cache.folder = Decide(cache.notice);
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
