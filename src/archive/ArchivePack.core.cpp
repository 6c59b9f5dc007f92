/*
 * Packs local files and folders into a new archive through libarchive. Collect first walks the
 * sources and records name, path and lstat facts of each entry, which also gives the byte total
 * for the progress. PackArchive then writes the entries in that order into a temporary file beside
 * the target, closes the archive, syncs it and renames it into place. Errors leave as EFolderError
 * through Fail, so descriptors, libarchive handles and the temporary file are released by
 * destructors.
 */
#include "archive/ArchivePack.h"

#include "platform/NativeName.h"
#include "platform/TFolderSystem.h"

#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// One entry to pack. The lstat facts are taken once, while collecting, and serve for the entry's
// header as well as for the number of bytes read later, so that the two agree.
struct TSource
{
    QByteArray path; ///< on disk
    QString name;    ///< inside the archive
    struct stat st;
};

// Closes its descriptor when the scope ends, also when Fail throws. In the packing loop -1 marks
// an entry without data, such as a folder or a link.
struct TFd
{
    int fd = -1;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void Fail(const QString &text, int number)
{
    throw EFolderError(text, number);
}

// Every entry under the sources, parents before children, links not followed.
void Collect(const QByteArray &path,
             const QString &name,
             std::vector<TSource> &out,
             std::int64_t &total)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        Fail(QStringLiteral("Не удалось прочитать %1: %2")
                 .arg(DisplayName(NameFromNative(path)), SystemErrorText(errno)),
             errno);
    out.push_back({path, name, st});
    // The total counts regular files alone, because bytesDone grows by file data and not by
    // headers or links.
    if (S_ISREG(st.st_mode))
        total += st.st_size;
    if (!S_ISDIR(st.st_mode))
        return;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(path.constData()), ::closedir);
    if (!dir)
        Fail(QStringLiteral("Не удалось прочитать папку %1: %2")
                 .arg(DisplayName(NameFromNative(path)), SystemErrorText(errno)),
             errno);
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray child(entry->d_name);
        if (child != "." && child != "..")
            names.push_back(child);
    }
    // Closed before the recursion, so a deep tree does not hold one open descriptor for each
    // level.
    dir.reset();
    // readdir gives names in no fixed order; sorting by bytes makes the order of entries
    // repeatable.
    std::sort(names.begin(), names.end());
    for (const QByteArray &child : names)
        Collect(path + '/' + child, name + QLatin1Char('/') + NameFromNative(child), out, total);
}

void SetFormat(archive *a, TPackFormat format)
{
    switch (format) {
    case TPackFormat::Zip:
        archive_write_set_format_zip(a);
        archive_write_set_options(a, "zip:hdrcharset=UTF-8");
        break;
    case TPackFormat::SevenZip:
        archive_write_set_format_7zip(a);
        break;
    case TPackFormat::TarGz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        break;
    case TPackFormat::TarXz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_xz(a);
        break;
    case TPackFormat::TarZst:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_zstd(a);
        break;
    }
}

// A positive archive_errno is shown as a system error; otherwise libarchive's own text is used,
// and a plain word when it has none.
QString WriteError(archive *a, const QString &archivePath)
{
    const char *text = archive_error_string(a);
    const int number = archive_errno(a);
    return QStringLiteral("Не удалось записать архив %1: %2")
        .arg(DisplayName(archivePath),
             number > 0 ? SystemErrorText(number)
                        : (text ? QString::fromLocal8Bit(text) : QStringLiteral("ошибка")));
}

// "dir/.name.tavrix-pack-XXXXXXXX" opened exclusively.
int OpenTemporary(const QString &archivePath, QByteArray &temporary)
{
    const QFileInfo info(archivePath);
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // For "/home/u/a.zip" and the random number 0xbeef this gives
        // "/home/u/.a.zip.tavrix-pack-0000beef". It lies in the target's own folder, so the final
        // rename needs no copying between file systems.
        temporary =
            NativeName(info.path() + QStringLiteral("/.") + info.fileName() +
                       QStringLiteral(".tavrix-pack-%1").arg(random(), 8, 16, QLatin1Char('0')));
        const int fd = ::open(temporary.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name already taken is worth another try. Any other failure, such as a missing
        // folder, goes back at once with errno intact for the caller's message.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}
} // namespace

QString PackExtension(TPackFormat format)
{
    switch (format) {
    case TPackFormat::Zip:
        return QStringLiteral(".zip");
    case TPackFormat::SevenZip:
        return QStringLiteral(".7z");
    case TPackFormat::TarGz:
        return QStringLiteral(".tar.gz");
    case TPackFormat::TarXz:
        return QStringLiteral(".tar.xz");
    case TPackFormat::TarZst:
        return QStringLiteral(".tar.zst");
    }
    return {};
}

void PackArchive(const QString &archivePath,
                 TPackFormat format,
                 const QStringList &sources,
                 const std::function<bool(const TPackProgress &)> &progress)
{
    const QByteArray target = NativeName(archivePath);
    struct stat existing
    {
    };
    // An early refusal before any work is done. lstat also finds a link whose target is gone. A
    // file that appears after this check is caught by the rename at the end.
    if (::lstat(target.constData(), &existing) == 0)
        Fail(QStringLiteral("Файл %1 уже существует").arg(DisplayName(archivePath)), EEXIST);

    std::vector<TSource> entries;
    TPackProgress state;
    for (QString source : sources) {
        // QFileInfo gives an empty file name for "/home/u/docs/", so the slash is cut to store the
        // folder as "docs". The size check keeps a lone "/" from becoming an empty path.
        while (source.size() > 1 && source.endsWith(QLatin1Char('/')))
            source.chop(1);
        Collect(NativeName(source), QFileInfo(source).fileName(), entries, state.bytesTotal);
    }

    // Created after the sources are collected, so packing the very folder the archive goes into
    // does not pick up the temporary file.
    QByteArray temporary;
    const int fd = OpenTemporary(archivePath, temporary);
    if (fd < 0)
        Fail(QStringLiteral("Не удалось создать архив %1: %2")
                 .arg(DisplayName(archivePath), SystemErrorText(errno)),
             errno);
    // Whatever ends the pack early takes the temporary with it.
    struct TCleanup
    {
        QByteArray path;
        int fd;
        bool done = false;
        ~TCleanup()
        {
            if (fd >= 0)
                ::close(fd);
            if (!done)
                ::unlink(path.constData());
        }
    } cleanup{temporary, fd};

    // Declared after cleanup and so destroyed before it: freeing an unfinished archive may still
    // write to the descriptor, which must be open then.
    std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
    SetFormat(a.get(), format);
    if (archive_write_open_fd(a.get(), fd) != ARCHIVE_OK)
        Fail(WriteError(a.get(), archivePath), EIO);

    std::vector<char> buffer(256 * 1024);
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(),
                                                                    archive_entry_free);
    for (const TSource &source : entries) {
        state.current = source.name;
        // Asked before each entry as well as after each block, so a run of folders or empty files
        // can be stopped too.
        if (progress && !progress(state))
            Fail(QStringLiteral("Упаковка в %1 остановлена").arg(DisplayName(archivePath)),
                 ECANCELED);
        // One entry object serves the whole loop; without clearing it, the link target of one
        // entry would stay set for the next.
        archive_entry_clear(entry.get());
        archive_entry_copy_stat(entry.get(), &source.st);
        archive_entry_set_pathname_utf8(entry.get(), source.name.toUtf8().constData());
        if (S_ISLNK(source.st.st_mode)) {
            // The link may have changed since lstat, and some file systems report size 0 for
            // links, hence the spare room. A size of 10 gives a buffer of 4107 bytes, of which
            // readlink may fill 4106; the last one is kept for the terminating zero.
            std::vector<char> link(size_t(source.st.st_size) + 1 + 4096);
            const ssize_t length =
                ::readlink(source.path.constData(), link.data(), link.size() - 1);
            if (length < 0)
                Fail(QStringLiteral("Не удалось прочитать ссылку %1: %2")
                         .arg(DisplayName(NameFromNative(source.path)), SystemErrorText(errno)),
                     errno);
            link[size_t(length)] = 0;
            archive_entry_set_symlink(entry.get(), link.data());
        } else if (!S_ISREG(source.st.st_mode) && !S_ISDIR(source.st.st_mode)) {
            continue; // devices, sockets and pipes have nothing to keep
        }
        TFd file;
        if (S_ISREG(source.st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the file was replaced by a link after it was
            // collected.
            file.fd = ::open(source.path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (file.fd < 0)
                Fail(QStringLiteral("Не удалось прочитать %1: %2")
                         .arg(DisplayName(NameFromNative(source.path)), SystemErrorText(errno)),
                     errno);
        }
        // libarchive's codes fall as they get worse: a warning still leaves a usable header, and
        // anything below it ends the pack.
        if (archive_write_header(a.get(), entry.get()) < ARCHIVE_WARN)
            Fail(WriteError(a.get(), archivePath), EIO);
        if (file.fd < 0)
            continue;
        std::int64_t left = source.st.st_size;
        while (left > 0) {
            const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                Fail(QStringLiteral("Не удалось прочитать %1: %2")
                         .arg(DisplayName(NameFromNative(source.path)), SystemErrorText(errno)),
                     errno);
            if (got == 0)
                // Shrunk while packing: the header promised more, so the archive would be bad.
                Fail(QStringLiteral("Файл %1 изменился во время упаковки")
                         .arg(DisplayName(NameFromNative(source.path))),
                     EIO);
            // A file that grew is cut at its collected size. With 300000 bytes recorded and 400000
            // now there, the first read gives 262144 bytes; the second gives 137856, of which
            // 37856 are written.
            const ssize_t chunk = ssize_t(std::min<std::int64_t>(got, left));
            if (archive_write_data(a.get(), buffer.data(), size_t(chunk)) != chunk)
                Fail(WriteError(a.get(), archivePath), EIO);
            left -= chunk;
            state.bytesDone += chunk;
            if (progress && !progress(state))
                Fail(QStringLiteral("Упаковка в %1 остановлена").arg(DisplayName(archivePath)),
                     ECANCELED);
        }
    }
    // Closing flushes the compressor and writes the archive's end, a zip's central directory for
    // one, so it has to succeed before the file is synced and renamed.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        Fail(WriteError(a.get(), archivePath), EIO);
    // Synced before the rename, so that after a crash the final name does not stand for data that
    // never reached the disk.
    if (::fsync(fd) != 0)
        Fail(QStringLiteral("Не удалось записать архив %1: %2")
                 .arg(DisplayName(archivePath), SystemErrorText(errno)),
             errno);
    ::fchmod(
        fd, 0666 & ~[] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }());
    // RENAME_NOREPLACE makes the check for an existing file and the rename one step: a target
    // created in the meantime gives EEXIST and is left alone.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) != 0)
        Fail(QStringLiteral("Не удалось создать архив %1: %2")
                 .arg(DisplayName(archivePath), SystemErrorText(errno)),
             errno);
    // The temporary name is gone now, so nothing may be unlinked under it; the destructor still
    // closes the descriptor.
    cleanup.done = true;
}
