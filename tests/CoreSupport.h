#pragma once
// File helpers shared by the core tests: real files in temporary folders under the build tree.

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace CoreSupport {

/// The whole content of \a path; \a missing when it cannot be read.
inline QByteArray ReadAll(const QString &path, const QByteArray &missing = QByteArray())
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : missing;
}

/// The whole content of \a path, or "<missing>" when it cannot be read, so that a file that is
/// gone never equals an empty one.
inline QByteArray ReadOrMissing(const QString &path)
{
    return ReadAll(path, "<missing>");
}

/// The whole content of the file named by the bytes \a path (which need not be UTF-8); \a missing
/// when it cannot be read.
inline QByteArray ReadRaw(const QByteArray &path, const QByteArray &missing = QByteArray())
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return missing;
    QByteArray out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

/// Creates \a path (and its folders) holding \a content; a test cannot go on without it.
inline QString MakeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot create %s", qPrintable(path));
    return path;
}

/// \a size bytes of noise that no compressor shrinks, every byte set, the same for the same
/// \a seed.
inline QByteArray Noise(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i)
        data[i] = char(gen.generate());
    return data;
}

/// The names under \a root (which ends in "/"), hidden ones too, relative and sorted.
inline QStringList TreeNames(const QString &root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next().mid(root.size()));
    names.sort();
    return names;
}

/// Runs a tool in \a folder; the test cannot go on when it fails.
inline void RunTool(const QString &folder, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAll().constData());
}

/// Moves this process into a mount namespace of its own that shares nothing back, so that what
/// a test mounts vanishes with it whatever happens; false when it may not (not root).
inline bool OwnMountNamespace()
{
    return geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

/// The tmpfs mounts a test makes in its own mount namespace, taken down newest first.
class TMounts
{
public:
    TMounts() = default;
    TMounts(const TMounts &) = delete;
    TMounts &operator=(const TMounts &) = delete;
    ~TMounts() { Clear(); }

    /// Call once (in initTestCase): enters the namespace; false when this process may not mount.
    bool Enter() { return m_canMount = OwnMountNamespace(); }
    /// A tmpfs of \a size (as mount(8) takes it, "1m") at \a folder, made when missing; false
    /// when this process may not mount.
    bool Tmpfs(const QString &folder, const QByteArray &size)
    {
        QDir().mkpath(folder);
        if (!m_canMount || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                                   ("size=" + size).constData()) != 0)
            return false;
        m_mounts.append(folder);
        return true;
    }
    void Clear()
    {
        while (!m_mounts.isEmpty())
            ::umount2(QFile::encodeName(m_mounts.takeLast()).constData(), MNT_DETACH);
    }

private:
    bool m_canMount = false;
    QStringList m_mounts;
};

/// A temporary folder under the build tree, removed with its content.
class TDir
{
public:
    explicit TDir(const QString &prefix = QStringLiteral("core"))
        : m_dir(QStringLiteral(TAVRIX_TEST_TMP "/") + prefix + QStringLiteral("-XXXXXX"))
    {}
    bool IsValid() const { return m_dir.isValid(); }
    /// The folder with a trailing slash.
    QString Path() const { return m_dir.path() + QLatin1Char('/'); }
    QString File(const QString &rel) const { return Path() + rel; }
    /// Creates \a rel holding \a content with the modification time \a time.
    QString Make(const QString &rel,
                 const QByteArray &content,
                 const QDateTime &time = QDateTime::fromSecsSinceEpoch(1'000'000'000)) const
    {
        const QString path = MakeFile(File(rel), content);
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite) ||
            !f.setFileTime(time, QFileDevice::FileModificationTime))
            qFatal("cannot date %s", qPrintable(path));
        return path;
    }
    QString MakeDir(const QString &rel) const
    {
        QDir().mkpath(File(rel));
        return File(rel);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace CoreSupport
