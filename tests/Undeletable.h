#pragma once

// An entry that cannot be moved away: an immutable file when the tests run as root (root may
// move anything else), a folder without write permission otherwise. Undone on destruction so
// the temporary folder can be removed.

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

/// Sets or clears the immutable flag of a file or folder (root only); false when it failed.
inline bool SetImmutableFlag(const QString &path, bool on)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

class TUndeletable
{
public:
    TUndeletable(const QString &folder, const QString &name)
        : m_path(folder + name)
    {
        if (geteuid() == 0) {
            QFile f(m_path);
            f.open(QIODevice::WriteOnly);
            f.write("kept");
            f.close();
            m_ok = SetImmutable(true);
        } else {
            QDir().mkpath(m_path);
            QFile f(m_path + QStringLiteral("/inside.txt"));
            f.open(QIODevice::WriteOnly);
            f.close();
            m_ok = chmod(QFile::encodeName(m_path).constData(), 0555) == 0;
        }
    }
    ~TUndeletable() { Release(); }
    bool IsValid() const { return m_ok; }
    QString Path() const { return m_path; }
    void Release()
    {
        if (geteuid() == 0)
            SetImmutable(false);
        else
            chmod(QFile::encodeName(m_path).constData(), 0755);
    }

private:
    bool SetImmutable(bool on) { return SetImmutableFlag(m_path, on); }

    QString m_path;
    bool m_ok = false;
};
