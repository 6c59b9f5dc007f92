#pragma once

#include "platform/Errors.h"
#include "platform/NativeName.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/// A download's file, written beside its target and put in its place only when complete, so a
/// failed download leaves neither half a file nor a lost old one. Unlike QSaveFile it does not
/// flush to disk before the rename: on a big file that alone held the window for most of a
/// second, and neither cp nor curl pays it.
class TPartFile : public QFile
{
public:
    // Paths are taken by their bytes: a local folder whose name is not UTF-8 would else be its
    // look-alike.
    explicit TPartFile(const QString &target)
        : m_target(FinalLinkTarget(NativeName(target)))
    {
        const qsizetype slash = m_target.lastIndexOf('/');
        m_part = m_target.left(slash + 1) + '.' + m_target.mid(slash + 1) +
                 QStringLiteral(".part-%1")
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                     .toLatin1();
    }
    ~TPartFile() override
    {
        if (!m_committed && isOpen()) {
            close();
            ::unlink(m_part.constData());
        }
    }
    bool Open()
    {
        // As the program's own file writer: a rename would replace even a file the user may not
        // write, or a pipe or a device in the file's place.
        struct stat old
        {
        };
        if (::stat(m_target.constData(), &old) == 0) {
            if (!S_ISREG(old.st_mode)) {
                m_openError = QStringLiteral("это не обычный файл");
                return false;
            }
            if (::faccessat(AT_FDCWD, m_target.constData(), W_OK, AT_EACCESS) != 0) {
                m_openError = SystemErrorText(errno);
                return false;
            }
        } else if (errno != ENOENT) {
            m_openError = SystemErrorText(errno);
            return false;
        }
        const int fd = ::open(m_part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            m_openError = SystemErrorText(errno);
            return false;
        }
        // Unbuffered, so that a failed write is the system's own and its reason can be told.
        if (!open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(m_part.constData());
            m_openError = errorString();
            return false;
        }
        return true;
    }
    QString OpenError() const { return m_openError; }
    /// True when the replaced file holds enough blocks that freeing them takes a while.
    bool ReplacesBigFile() const
    {
        struct stat old
        {
        };
        return ::stat(m_target.constData(), &old) == 0 && old.st_size >= (16 << 20);
    }
    /// Empty when the file took the target's place, else the reason why not.
    QString Commit()
    {
        close();
        if (error() != QFileDevice::NoError) {
            const QString reason = errorString();
            ::unlink(m_part.constData());
            return reason;
        }
        // An old file keeps its permissions, as the save of any editor keeps them.
        struct stat old
        {
        };
        if (::stat(m_target.constData(), &old) == 0) {
            ::chmod(m_part.constData(), old.st_mode & 07777);
            if (::geteuid() == 0)
                (void)::chown(m_part.constData(), old.st_uid, old.st_gid);
        }
        if (std::rename(m_part.constData(), m_target.constData()) != 0) {
            const QString reason = SystemErrorText(errno);
            ::unlink(m_part.constData());
            return reason;
        }
        m_committed = true;
        return QString();
    }

private:
    qint64 writeData(const char *data, qint64 size) override
    {
        // The system's reason, in the words of SystemErrorText, in place of Qt's.
        const qint64 written = QFile::writeData(data, size);
        if (written < size)
            setErrorString(SystemErrorText(written < 0 ? errno : ENOSPC));
        return written;
    }

    QByteArray m_target, m_part;
    QString m_openError;
    bool m_committed = false;
};
