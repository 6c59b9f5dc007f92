#include "platform/TextFile.h"
#include "platform/Errors.h"
#include "platform/FdWrite.h"
#include "platform/ProgramDir.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The temporaries of SaveFile are ".NAME.tavrix-save-PID-RANDOM": the writer's process id tells
// the start-up sweep whether the writer is still at work.
constexpr char kSaveMark[] = ".tavrix-save-";
// A save lasts a moment: a temporary this old is left over even when its process id is in use.
constexpr time_t kStaleSeconds = 3600;

// Windows-1251 upper half; the lower half is ASCII.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};
} // namespace

bool IsValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool HasUtf16Bom(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

QString DecodeText(const QByteArray &bytes)
{
    if (HasUtf16Bom(bytes)) {
        // The decoder takes the byte order from the mark and drops it.
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE);
        return utf16.decode(bytes);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    QString result;
    result.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        result.append(b < 0x80 ? QChar(b) : QChar(kCp1251[b - 0x80]));
    }
    return result;
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

bool ReadRegularFile(const QString &path, QByteArray &bytes, QString *error, bool *foreign)
{
    bytes.clear();
    if (foreign)
        *foreign = false;
    const auto refuse = [&](const QString &why) {
        if (foreign)
            *foreign = true;
        if (error)
            *error = QStringLiteral("Не удается открыть файл \"%1\": %2").arg(path, why);
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // A link is followed only when every link on the way is of our own user or root.
    int fd = open(native.constData(), flags | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        QByteArray target;
        if (!FollowOwnLinks(native, target))
            return refuse(QStringLiteral("это ссылка другого пользователя"));
        fd = open(native.constData(), flags);
    }
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Не удается открыть файл \"%1\": %2")
                         .arg(path, SystemErrorText(errno));
        return false;
    }
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int saved = errno;
        close(fd);
        if (error)
            *error = QStringLiteral("Не удается открыть файл \"%1\": %2")
                         .arg(path, S_ISREG(st.st_mode) ? SystemErrorText(saved)
                                                        : QStringLiteral("это не обычный файл"));
        return false;
    }
    if (!IsTrustedOwner(st.st_uid)) {
        close(fd);
        return refuse(QStringLiteral("файл принадлежит другому пользователю"));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            close(fd);
            bytes.clear();
            if (error)
                *error = QStringLiteral("Ошибка чтения файла \"%1\": %2")
                             .arg(path, SystemErrorText(saved));
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    close(fd);
    return true;
}

QStringList ReadTextLines(const QString &path)
{
    QByteArray bytes;
    QString error;
    bool foreign = false;
    if (!ReadRegularFile(path, bytes, &error, &foreign)) {
        // What another user put in our place is no list of ours.
        if (foreign)
            return {};
        throw ETavrixError(error);
    }
    return SplitLines(DecodeText(bytes));
}

bool SaveFile(const QString &path, const QByteArray &bytes, QString *reason, bool ownerOnly)
{
    const auto fail = [reason](int error) {
        if (reason)
            *reason = SystemErrorText(error);
        return false;
    };
    QByteArray target;
    if (!FollowOwnLinks(QFile::encodeName(path), target)) {
        if (reason)
            *reason = QStringLiteral("это ссылка другого пользователя");
        return false;
    }
    mode_t mode = 0666;
    struct stat st
    {
    };
    bool exists = false;
    if (stat(target.constData(), &st) == 0) {
        // A device or a FIFO in the file's place is never replaced by a rename over it.
        if (!S_ISREG(st.st_mode)) {
            if (reason)
                *reason = QStringLiteral("это не обычный файл");
            return false;
        }
        // A rename over the file would replace it even where the file itself refuses writes:
        // a file the user may not write stays as it is, as it would for a write in place.
        if (faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            return fail(errno);
        mode = st.st_mode & 07777;
        exists = true;
    } else if (errno != ENOENT) {
        return fail(errno);
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : target.left(slash);
    const QByteArray name = slash < 0 ? target : target.mid(slash + 1);
    // The new text goes to a temporary beside the file and replaces it only when it is whole
    // on the disk; writing in place would leave half a file when the disk fills.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = folder + "/." + name.left(200) + kSaveMark + QByteArray::number(getpid()) + '-' +
               QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // A new file gets the umask's permissions, as any created file does.
        fd = open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  ownerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    int error = 0;
    if (!WriteAll(fd, bytes) || fsync(fd) != 0)
        error = errno;
    if (!error && (exists || ownerOnly)) {
        fchmod(fd, ownerOnly ? 0600 : mode);
        if (exists && geteuid() == 0)
            (void)fchown(fd, st.st_uid, st.st_gid);
    }
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        unlink(temp.constData());
        return fail(error);
    }
    // The rename itself reaches the disk with the folder.
    const int dirFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

void WriteFileAtomically(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    QString reason;
    if (!SaveFile(path, bytes, &reason, ownerOnly))
        throw ETavrixError(QStringLiteral("Не удается записать файл \"%1\": %2").arg(path, reason));
}

QByteArray TextLinesBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

void WriteTextLines(const QString &path, const QStringList &lines)
{
    WriteFileAtomically(path, TextLinesBytes(lines));
}

namespace {
// The writer's process id in a name of SaveFile's temporaries; 0 for any other name.
pid_t SaveTemporaryPid(const char *name)
{
    const char *mark = name[0] == '.' ? std::strstr(name + 1, kSaveMark) : nullptr;
    if (!mark || mark == name + 1)
        return 0;
    const char *digits = mark + std::strlen(kSaveMark);
    char *end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || errno != 0 || pid <= 0 || pid > INT_MAX)
        return 0;
    const char *random = end + 1;
    if (*random == '\0')
        return 0;
    for (const char *c = random; *c; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z')))
            return 0;
    return pid_t(pid);
}
} // namespace

int RemoveStaleSaveTemporaries(const QString &folder)
{
    const int dirFd =
        open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR *dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return 0;
    }
    const uid_t self = geteuid();
    const time_t now = time(nullptr);
    int removed = 0;
    while (const dirent *entry = readdir(dir)) {
        const pid_t pid = SaveTemporaryPid(entry->d_name);
        if (pid == 0)
            continue;
        struct stat st
        {
        };
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != self)
            continue;
        const bool writerGone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!writerGone && now - st.st_mtime < kStaleSeconds)
            continue;
        if (unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

namespace {
// \a target becomes what the link it names points to (relative to the link's folder); false,
// and \a target as it was, when it names no link.
bool StepThroughLink(QByteArray &target)
{
    char link[PATH_MAX];
    const ssize_t n = readlink(target.constData(), link, sizeof link - 1);
    if (n < 0)
        return false;
    QByteArray next(link, n);
    if (!next.startsWith('/')) {
        const qsizetype slash = target.lastIndexOf('/');
        next = (slash < 0 ? QByteArray() : target.left(slash + 1)) + next;
    }
    target = next;
    return true;
}
} // namespace

bool FollowOwnLinks(const QByteArray &native, QByteArray &target)
{
    target = native;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st
        {
        };
        if (lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (!IsTrustedOwner(st.st_uid))
            return false;
        if (!StepThroughLink(target))
            return true;
    }
    return true;
}

QByteArray FinalLinkTarget(const QByteArray &native)
{
    QByteArray target = native;
    for (int hops = 0; hops < 40 && StepThroughLink(target); ++hops) {
    }
    return target;
}
