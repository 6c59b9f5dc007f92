#include "platform/Mounts.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <map>

#include <sys/statvfs.h>

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
QString Unescape(const QString &field)
{
    QByteArray out;
    const QByteArray in = field.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

bool IsHiddenFileSystem(const QString &t)
{
    static const QStringList hidden = {
        "proc",       "sysfs",   "cgroup",     "cgroup2", "devpts",      "devtmpfs",
        "debugfs",    "tracefs", "securityfs", "bpf",     "mqueue",      "pstore",
        "configfs",   "fusectl", "hugetlbfs",  "autofs",  "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",    "selinuxfs"};
    return hidden.contains(t);
}

bool Under(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

std::vector<TMountEntry> ParseMountInfo(const QString &text)
{
    std::vector<TMountEntry> result;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = f.indexOf(QStringLiteral("-"), 6);
        if (f.size() < 7 || dash < 0 || dash + 1 >= f.size())
            continue;
        TMountEntry e;
        e.root = Unescape(f[3]);
        e.mountPoint = Unescape(f[4]);
        e.fsType = f[dash + 1];
        e.source = dash + 2 < f.size() ? Unescape(f[dash + 2]) : QString();
        if (!e.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        result.push_back(e);
    }
    return result;
}

bool IsNetworkFileSystem(const QString &t)
{
    static const QStringList net = {
        "nfs",   "nfs4",       "cifs", "smb3", "smbfs",     "fuse.sshfs",    "sshfs",
        "davfs", "fuse.davfs", "9p",   "ceph", "glusterfs", "fuse.glusterfs"};
    return net.contains(t);
}

std::vector<TDrive> DrivesFromMounts(const std::vector<TMountEntry> &mounts,
                                     const TDriveProbe &probe)
{
    std::map<QString, TDrive> byPoint;
    bool haveRoot = false;
    for (const TMountEntry &m : mounts) {
        const QString &t = m.fsType;
        const QString &p = m.mountPoint;
        const bool isRoot = p == QLatin1String("/");
        if (!isRoot) {
            if (IsHiddenFileSystem(t))
                continue;
            if (t == QLatin1String("squashfs") && Under(p, QStringLiteral("/snap")))
                continue;
        }
        const bool blockDevice = m.source.startsWith(QLatin1String("/dev/"));
        const bool network = IsNetworkFileSystem(t);
        const bool ramDisk =
            (t == QLatin1String("tmpfs") || t == QLatin1String("ramfs")) &&
            (Under(p, QStringLiteral("/media")) || Under(p, QStringLiteral("/mnt")) ||
             Under(p, QStringLiteral("/run/media")));
        if (!isRoot && !blockDevice && !network && !ramDisk)
            continue;
        // A bind mount of a single file (resolv.conf, hosts in containers) is no drive.
        if (!isRoot && probe.isDirectory && !probe.isDirectory(p))
            continue;

        TDrive d;
        d.mountPoint = isRoot ? p : p + QLatin1Char('/');
        d.caption = isRoot ? QStringLiteral("/") : p.section(QLatin1Char('/'), -1);
        d.source = m.source;
        d.fsType = t;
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
        byPoint[d.mountPoint] = d;
    }
    if (!haveRoot) {
        TDrive root;
        root.mountPoint = root.caption = QStringLiteral("/");
        root.kind = dkFixed;
        byPoint[root.mountPoint] = root;
    }
    std::vector<TDrive> drives;
    for (auto &[point, drive] : byPoint)
        drives.push_back(drive);
    return drives;
}

namespace {

QString BlockName(const QString &source)
{
    return QFileInfo(QFileInfo(source).canonicalFilePath()).fileName();
}

bool SysRemovable(const QString &source)
{
    const QString name = BlockName(source);
    if (name.isEmpty())
        return false;
    const QString sysPath =
        QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sysPath.isEmpty())
        return false;
    if (sysPath.contains(QLatin1String("/usb")))
        return true;
    // A partition's removable flag sits on its disk, one folder up.
    for (const QString &dir : {sysPath, QFileInfo(sysPath).path()}) {
        QFile f(dir + QStringLiteral("/removable"));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
    }
    return false;
}

QString ByLabel(const TMountEntry &entry)
{
    const QString device = QFileInfo(entry.source).canonicalFilePath();
    if (device.isEmpty())
        return {};
    QDir dir(QStringLiteral("/dev/disk/by-label"));
    const QFileInfoList links =
        dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        if (link.canonicalFilePath() != device)
            continue;
        // udev escapes blanks and other bytes as \xHH.
        QByteArray raw = QFile::encodeName(link.fileName());
        QByteArray out;
        for (qsizetype i = 0; i < raw.size(); ++i) {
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
        return QString::fromUtf8(out);
    }
    return {};
}

} // namespace

TDriveProbe SystemDriveProbe()
{
    TDriveProbe probe;
    probe.isDirectory = [](const QString &p) { return QFileInfo(p).isDir(); };
    probe.isRemovableDevice = SysRemovable;
    probe.label = ByLabel;
    return probe;
}

std::vector<TDrive> SystemDrives()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    QString text;
    if (f.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(f.readAll());
    return DrivesFromMounts(ParseMountInfo(text), SystemDriveProbe());
}

namespace {
TDriveSource g_driveSource;
}

std::vector<TDrive> Drives()
{
    return g_driveSource ? g_driveSource() : SystemDrives();
}

void SetDriveSource(TDriveSource source)
{
    g_driveSource = std::move(source);
}

QString DriveLettersOf(const std::vector<TDrive> &drives)
{
    QStringList points;
    for (const TDrive &d : drives)
        points.append(d.mountPoint);
    return points.join(QLatin1Char('\n'));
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

std::pair<QString, int> DriveCaptionOf(const TDrive &drive, const QString &label)
{
    if (drive.source.startsWith(QLatin1String("/dev/fd")))
        return {QStringLiteral("[Гибкий диск 3,5]"), dkRemovable};
    if (drive.kind == dkOther)
        return {QString(), dkOther};
    const QString word = label.isEmpty() ? KindWord(drive.kind) : label;
    return {QLatin1Char('[') + word + QLatin1Char(']'), drive.kind};
}

int DriveIndexForFolder(const std::vector<QString> &mountPoints, const QString &folder)
{
    if (!folder.startsWith(QLatin1Char('/')))
        return -1;
    const QString f = WithSlash(folder);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < static_cast<int>(mountPoints.size()); ++i) {
        const QString &m = mountPoints[i];
        if (f.startsWith(m) && m.size() > bestLength) {
            best = i;
            bestLength = m.size();
        }
    }
    return best;
}

bool DiskSpace(const QString &mountPoint, double &total, double &free)
{
    struct statvfs s
    {
    };
    if (statvfs(QFile::encodeName(mountPoint).constData(), &s) != 0)
        return false;
    total = static_cast<double>(s.f_blocks) * static_cast<double>(s.f_frsize);
    free = static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize);
    return true;
}
