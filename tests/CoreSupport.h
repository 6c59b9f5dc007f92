#pragma once
// File helpers shared by the core tests: real files in temporary folders under the build tree.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace CoreSupport {

/// The whole content of \a path; \a missing when it cannot be read.
inline QByteArray ReadAll(const QString &path, const QByteArray &missing = QByteArray())
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : missing;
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
