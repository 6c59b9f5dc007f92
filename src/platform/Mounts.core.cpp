/*
 * Turns the kernel's mount table into the list of drives shown to the user, and answers questions
 * about mount points and disk space. The text from MountTableText is split by ParseMountInfo into
 * entries, and DrivesFromMounts filters and classifies them, asking a TDriveProbe for what the
 * table does not tell. Drives and TMountWatch go through a replaceable source kept in two globals;
 * while none is set they use the real system. Mount points are kept both as text and as native
 * bytes, and those of drives end with a slash.
 */
#include "platform/Mounts.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <map>

#include <sys/statvfs.h>

namespace {

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits; every other
// byte is the name's own.
QByteArray Unescape(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    // A backslash without three octal digits after it is copied as it stands. For "\040" the
    // digits give (0 << 6) | (4 << 3) | 0 = 32, a blank.
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && IsOctal(in[i + 1]) && IsOctal(in[i + 2]) &&
            IsOctal(in[i + 3])) {
            out += static_cast<char>(((in[i + 1] - '0') << 6) | ((in[i + 2] - '0') << 3) |
                                     (in[i + 3] - '0'));
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
            continue;
        }
        out += in[i];
    }
    return out;
}

// Kernel interfaces that are mounted like disks but hold no files of the user. Names must match
// exactly.
bool IsHiddenFileSystem(const QString &t)
{
    static const QStringList hidden = {
        "proc",       "sysfs",   "cgroup",     "cgroup2", "devpts",      "devtmpfs",
        "debugfs",    "tracefs", "securityfs", "bpf",     "mqueue",      "pstore",
        "configfs",   "fusectl", "hugetlbfs",  "autofs",  "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",    "selinuxfs"};
    return hidden.contains(t);
}

// The added slash keeps neighbours apart: "/media/usb" is under "/media", "/mediafiles" is not.
bool Under(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// Lines that do not have the expected shape are passed over, so one odd line, or the empty one
// after the last newline, does not spoil the rest. The order of the table is kept, and later steps
// depend on it.
std::vector<TMountEntry> ParseMountInfo(const QByteArray &text)
{
    std::vector<TMountEntry> result;
    for (const QByteArray &line : text.split('\n')) {
        // Splitting comes before unescaping: a blank inside a name is still "\040" here and cannot
        // break a field in two.
        QList<QByteArray> f = line.split(' ');
        f.removeAll(QByteArray());
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = f.indexOf(QByteArrayLiteral("-"), 6);
        // The number of optional fields varies, so the type is found from the dash. In "36 35 98:0
        // / /mnt/x rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7, the type field 8 and the
        // source field 9; without "shared:1" the dash is field 6, the earliest place searched.
        if (f.size() < 7 || dash < 0 || dash + 1 >= f.size())
            continue;
        TMountEntry e;
        e.nativeMountPoint = Unescape(f[4]);
        if (!e.nativeMountPoint.startsWith('/'))
            continue;
        e.root = QFile::decodeName(Unescape(f[3]));
        // Every byte kept: the text names the very folder, and DisplayName() shows it.
        e.mountPoint = NameFromNative(e.nativeMountPoint);
        e.fsType = QString::fromUtf8(Unescape(f[dash + 1]));
        // The source may be absent and is then left empty.
        e.source = dash + 2 < f.size() ? QFile::decodeName(Unescape(f[dash + 2])) : QString();
        result.push_back(e);
    }
    return result;
}

std::vector<TMountEntry> ParseMountInfo(const QString &text)
{
    return ParseMountInfo(text.toUtf8());
}

// Gives the table as this process's mount namespace sees it, or an empty array when it cannot be
// opened.
QByteArray MountTableText()
{
    // procfs reports no size, so the file is read until its end.
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return f.readAll();
}

// Finds the deepest mount point that holds the path, comparing native bytes. With "/" and "/home"
// mounted, "/home/u" gives "/home" and "/homes" gives "/". An empty table also gives "/".
QByteArray MountPointOf(const QByteArray &path, const QByteArray &mountTable)
{
    QByteArray best("/");
    for (const TMountEntry &m : ParseMountInfo(mountTable)) {
        const QByteArray &p = m.nativeMountPoint;
        const bool under = p == "/" || path == p || path.startsWith(p + '/');
        // Later lines are mounted over earlier ones, so an equal length still wins.
        if (under && p.size() >= best.size())
            best = p;
    }
    return best;
}

// The type alone decides, without touching the mount, so the test cannot hang on a server that
// does not answer.
bool IsNetworkFileSystem(const QString &t)
{
    static const QStringList net = {
        "nfs",   "nfs4",       "cifs", "smb3", "smbfs",     "fuse.sshfs",    "sshfs",
        "davfs", "fuse.davfs", "9p",   "ceph", "glusterfs", "fuse.glusterfs"};
    return net.contains(t);
}

// Applies the filters from cheap to costly, so the probe is asked only about mounts that the
// table's text has let through. The root passes every filter, whatever its type or source.
std::vector<TDrive> DrivesFromMounts(const std::vector<TMountEntry> &mounts,
                                     const TDriveProbe &probe)
{
    // Keyed by mount point, which both sorts the result and leaves one drive per point.
    std::map<QString, TDrive> byPoint;
    bool haveRoot = false;
    for (const TMountEntry &m : mounts) {
        const QString &t = m.fsType;
        const QString &p = m.mountPoint;
        const bool isRoot = p == QLatin1String("/");
        if (!isRoot) {
            // A bind mount of a sub-folder shows a folder of another drive.
            if (m.root != QLatin1String("/"))
                continue;
            if (IsHiddenFileSystem(t))
                continue;
            // Each installed snap package mounts its own image there, and these would crowd the
            // list.
            if (t == QLatin1String("squashfs") && Under(p, QStringLiteral("/snap")))
                continue;
        }
        const bool blockDevice = m.source.startsWith(QLatin1String("/dev/"));
        const bool network = IsNetworkFileSystem(t);
        // Memory file systems also back places such as /run and /dev/shm, so they count as drives
        // only below the folders where media are usually mounted.
        const bool ramDisk =
            (t == QLatin1String("tmpfs") || t == QLatin1String("ramfs")) &&
            (Under(p, QStringLiteral("/media")) || Under(p, QStringLiteral("/mnt")) ||
             Under(p, QStringLiteral("/run/media")));
        // What remains must have a device, a server or such a RAM disk behind it; other virtual
        // mounts are dropped.
        if (!isRoot && !blockDevice && !network && !ramDisk)
            continue;
        // A bind mount of a single file (resolv.conf, hosts in containers) is no drive. A
        // network mount is not asked: a dead server would hold the window.
        if (!isRoot && !network && probe.isDirectory && !probe.isDirectory(p))
            continue;

        TDrive d;
        // The root already ends with its slash. Another point gets one: "/media/usb" becomes
        // "/media/usb/", captioned "usb".
        d.mountPoint = isRoot ? p : p + QLatin1Char('/');
        d.nativeMountPoint = isRoot ? m.nativeMountPoint : m.nativeMountPoint + '/';
        d.caption = isRoot ? QStringLiteral("/") : DisplayName(p.section(QLatin1Char('/'), -1));
        d.source = m.source;
        d.fsType = t;
        // The first match decides, so the order matters: a disc image is optical wherever it is
        // mounted, and a network file system stays a network drive even as the root. The root is
        // settled before the removable test, so a system started from a USB stick shows it as
        // fixed.
        if (t == QLatin1String("iso9660") || t == QLatin1String("udf") ||
            m.source.startsWith(QLatin1String("/dev/sr")))
            d.kind = dkOptical;
        else if (network)
            d.kind = dkNetwork;
        else if (m.source.startsWith(QLatin1String("/dev/fd")))
            d.kind = dkRemovable;
        else if (isRoot)
            d.kind = dkFixed;
        else if (ramDisk && !blockDevice)
            d.kind = dkOther;
        else if ((probe.isRemovableDevice && probe.isRemovableDevice(m.source)) ||
                 Under(p, QStringLiteral("/media")) || Under(p, QStringLiteral("/run/media")))
            d.kind = dkRemovable;
        else
            d.kind = dkFixed;
        haveRoot = haveRoot || isRoot;
        // A later mount on the same point hides the earlier one, so it takes its place here too.
        byPoint[d.mountPoint] = d;
    }
    // An unreadable or empty table still yields one drive, so callers have at least the root.
    if (!haveRoot) {
        TDrive root;
        root.mountPoint = root.caption = QStringLiteral("/");
        root.nativeMountPoint = "/";
        root.kind = dkFixed;
        byPoint[root.mountPoint] = root;
    }
    std::vector<TDrive> drives;
    for (auto &[point, drive] : byPoint)
        drives.push_back(drive);
    return drives;
}

namespace {

// Resolves links first, since sysfs knows only the kernel's name: a link in /dev/mapper that leads
// to /dev/dm-0 gives "dm-0". A source that does not exist gives an empty name.
QString BlockName(const QString &source)
{
    return QFileInfo(QFileInfo(source).canonicalFilePath()).fileName();
}

bool SysRemovable(const QString &source)
{
    const QString name = BlockName(source);
    if (name.isEmpty())
        return false;
    // The class entry is a link; its resolved path shows the chain of buses and devices that the
    // disk hangs on.
    const QString sysPath =
        QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sysPath.isEmpty())
        return false;
    // Tested before the flag, because USB hard disks commonly report 0 there although they can be
    // unplugged.
    if (sysPath.contains(QLatin1String("/usb")))
        return true;
    // A partition's removable flag sits on its disk, one folder up.
    for (const QString &dir : {sysPath, QFileInfo(sysPath).path()}) {
        QFile f(dir + QStringLiteral("/removable"));
        // The first flag file that opens decides. For sda1 the partition's folder has none, so the
        // one in sda is read.
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
    }
    return false;
}

// Looks for the label link that leads to the same device as the entry's source; both sides are
// resolved, so different names of one device still match. Empty when the device does not exist or
// has no label.
QString ByLabel(const TMountEntry &entry)
{
    const QString device = QFileInfo(entry.source).canonicalFilePath();
    if (device.isEmpty())
        return {};
    QDir dir(QStringLiteral("/dev/disk/by-label"));
    // The links lead to device nodes, which QDir lists only with the System filter.
    const QFileInfoList links =
        dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        if (link.canonicalFilePath() != device)
            continue;
        // udev escapes blanks and other bytes as \xHH.
        QByteArray raw = QFile::encodeName(link.fileName());
        QByteArray out;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // "My\x20Disk" becomes "My Disk": 20 is read as hexadecimal, 32, and the index moves
            // past the escape. Without valid digits the backslash is copied as it is.
            if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
                bool ok = false;
                const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    out += static_cast<char>(v);
                    i += 3;
                    continue;
                }
            }
            out += raw[i];
        }
        // Decoded only once all bytes are together, since a letter outside ASCII takes several
        // escapes in UTF-8.
        return QString::fromUtf8(out);
    }
    return {};
}

} // namespace

TDriveProbe SystemDriveProbe()
{
    TDriveProbe probe;
    probe.isDirectory = [](const QString &p) { return NativeIsDir(p); };
    probe.isRemovableDevice = SysRemovable;
    probe.label = ByLabel;
    return probe;
}

std::vector<TDrive> DrivesFromMountText(const QByteArray &mountTable)
{
    return DrivesFromMounts(ParseMountInfo(mountTable), SystemDriveProbe());
}

std::vector<TDrive> SystemDrives()
{
    return DrivesFromMountText(MountTableText());
}

namespace {
// An empty source means the real system. The table belongs to the source and is never kept without
// one.
TDriveSource g_driveSource;
std::function<QByteArray()> g_driveTable;
} // namespace

std::vector<TDrive> Drives()
{
    return g_driveSource ? g_driveSource() : SystemDrives();
}

void SetDriveSource(TDriveSource source, std::function<QByteArray()> table)
{
    g_driveSource = std::move(source);
    g_driveTable = g_driveSource ? std::move(table) : nullptr;
}

// One text for the whole list, which TMountWatch can compare with the last one. It holds the mount
// points only, so a change of kind or device on the same point does not show in it.
QString DriveLettersOf(const std::vector<TDrive> &drives)
{
    QStringList points;
    for (const TDrive &d : drives)
        points.append(d.mountPoint);
    return points.join(QLatin1Char('\n'));
}

bool TMountWatch::Changed()
{
    // A replaced source without a table of its own is compared by its mount points. The real
    // system is compared by the raw table text, which avoids probing devices just to learn that
    // nothing changed.
    const QByteArray now = !g_driveSource ? MountTableText()
                           : g_driveTable ? g_driveTable()
                                          : DriveLettersOf(g_driveSource()).toUtf8();
    // The first call always reports a change, so the caller builds its list once at the start.
    const bool changed = !m_primed || now != m_last;
    m_primed = true;
    m_last = now;
    return changed;
}

QString KindWord(int kind)
{
    switch (kind) {
    case dkRemovable:
        return QStringLiteral("Съемный диск");
    case dkFixed:
        return QStringLiteral("Жесткий диск");
    case dkNetwork:
        return QStringLiteral("Сетевой диск");
    case dkOptical:
        return QStringLiteral("CD\\DVD диск");
    default:
        return {};
    }
}

// Gives the caption in brackets and the kind to show with it. A label such as DATA gives "[DATA]";
// without one the word for the kind stands in.
std::pair<QString, int> DriveCaptionOf(const TDrive &drive, const QString &label)
{
    // Floppy drives are told by their device before anything else, so neither a label nor another
    // kind changes their caption.
    if (drive.source.startsWith(QLatin1String("/dev/fd")))
        return {QStringLiteral("[Гибкий диск 3,5]"), dkRemovable};
    // This kind has no word of its own, so the caption stays empty, even where a label is given.
    if (drive.kind == dkOther)
        return {QString(), dkOther};
    const QString word = label.isEmpty() ? KindWord(drive.kind) : label;
    return {QLatin1Char('[') + word + QLatin1Char(']'), drive.kind};
}

// The longest mount point that begins the folder wins. The points must end with a slash, as
// DrivesFromMounts makes them, so that "/media/usb/" does not claim "/media/usb2/". Gives -1 for a
// path that is not absolute or when no point fits.
int DriveIndexForFolder(const std::vector<QString> &mountPoints, const QString &folder)
{
    if (!folder.startsWith(QLatin1Char('/')))
        return -1;
    const QString f = WithSlash(folder);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < static_cast<int>(mountPoints.size()); ++i) {
        const QString &m = mountPoints[i];
        // Only a longer match replaces the best one, so of equal points the first keeps its index.
        if (f.startsWith(m) && m.size() > bestLength) {
            best = i;
            bestLength = m.size();
        }
    }
    return best;
}

bool DiskSpace(const QString &folder, double &total, double &free)
{
    return DiskSpace(NativeName(folder), total, free);
}

// On failure both results keep the values they had, so the caller must look at the return value
// first.
bool DiskSpace(const QByteArray &nativeFolder, double &total, double &free)
{
    struct statvfs s
    {
    };
    if (statvfs(nativeFolder.constData(), &s) != 0)
        return false;
    // Block counts are in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. Both factors
    // are converted before multiplying, so large disks cannot overflow an integer.
    total = static_cast<double>(s.f_blocks) * static_cast<double>(s.f_frsize);
    // Counts what an ordinary user may still fill; blocks reserved for root are left out.
    free = static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize);
    return true;
}
