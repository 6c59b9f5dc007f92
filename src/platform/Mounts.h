#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

/// One line of /proc/self/mountinfo.
struct TMountEntry
{
    QString root;       ///< the mounted part of the source file system ("/" for a whole one)
    QString mountPoint; ///< unescaped, every byte kept (NameFromNative); DisplayName() shows it
    QString fsType;
    QString source;
    QByteArray nativeMountPoint; ///< the mount point's own bytes, which need not be UTF-8
};

/// Parses the text of /proc/self/mountinfo; malformed lines are skipped. The octal escapes
/// (\040 for a blank and so on) are decoded, other bytes kept as they are.
std::vector<TMountEntry> ParseMountInfo(const QByteArray &text);
std::vector<TMountEntry> ParseMountInfo(const QString &text);

/// The text of /proc/self/mountinfo: one read, no file system is touched.
QByteArray MountTableText();

/// The mount point (own bytes) under which \a path (absolute, links resolved) lies in the mount
/// table \a mountTable: the longest mount point that is \a path or a folder above it, the
/// topmost of several mounts on one point. "/" when none is listed.
QByteArray MountPointOf(const QByteArray &path, const QByteArray &mountTable);

/// Kinds of a drive, which are also the indexes of the drive pictures.
enum TDriveKind : int { dkOther = 0, dkRemovable = 1, dkFixed = 2, dkNetwork = 3, dkOptical = 4 };

/// A drive as the drive bar shows it.
struct TDrive
{
    QString mountPoint; ///< the folder the button lists, ending in "/", every byte kept
    QString caption;    ///< "/" for the root, else the last component of the mount point, as shown
    int kind = dkOther;
    QString source;
    QString fsType;
    QByteArray nativeMountPoint; ///< mountPoint's own bytes, ending in "/"
};

/// What the drive model needs to know of the machine beyond the mount table; tests give fixtures.
struct TDriveProbe
{
    std::function<bool(const QString &path)> isDirectory;
    /// true for a block device that is removable or sits on USB
    std::function<bool(const QString &source)> isRemovableDevice;
    /// the file system's label, or empty
    std::function<QString(const TMountEntry &entry)> label;
};

/// The probe that asks this machine (stat, /sys/block, /dev/disk/by-label).
TDriveProbe SystemDriveProbe();

bool IsNetworkFileSystem(const QString &fsType);

/// The drives of a mount table, in mount point order, "/" first; duplicates of one mount point
/// keep the last (topmost) mount. A bind mount of a sub-folder (root not "/") is a folder of
/// another drive, not a drive.
std::vector<TDrive> DrivesFromMounts(const std::vector<TMountEntry> &mounts,
                                     const TDriveProbe &probe);

/// The drives of a mountinfo text as this machine's probe sees them.
std::vector<TDrive> DrivesFromMountText(const QByteArray &mountTable);

/// The drives of this machine.
std::vector<TDrive> SystemDrives();

/// The drives that the drive bar and the folder trees show: SystemDrives() unless a test set a
/// mount table fixture with SetDriveSource.
std::vector<TDrive> Drives();
using TDriveSource = std::function<std::vector<TDrive>()>;
/// nullptr restores SystemDrives. \a table stands for the mount table text that the drive
/// timer watches under that source; without it the timer compares the source's mount points.
void SetDriveSource(TDriveSource source, std::function<QByteArray()> table = nullptr);

/// The mount points of \a drives joined by newlines: what the drive timer compares.
QString DriveLettersOf(const std::vector<TDrive> &drives);

/// What the drive timer watches: the mount table text (or, under a test's drive source, that
/// source's mount points), read cheaply, so drives are queried only when it changes.
class TMountWatch
{
public:
    /// True on the first call and whenever the table differs from the last call's.
    bool Changed();

private:
    QByteArray m_last;
    bool m_primed = false;
};

/// The word of a kind, "[...]" hints: "[<label or word>]"; a floppy is "[Гибкий диск 3,5]".
QString KindWord(int kind);
/// Hint and kind of a drive (label from the probe); the floppy is never queried.
std::pair<QString, int> DriveCaptionOf(const TDrive &drive, const QString &label);

/// Index of the drive whose mount point is the longest prefix of \a folder at a "/" boundary;
/// -1 for smb:// folders and when none matches.
int DriveIndexForFolder(const std::vector<QString> &mountPoints, const QString &folder);

/// statvfs of any folder, so the figures are those of the file system the folder is on:
/// total = f_blocks x f_frsize, free = f_bavail x f_frsize. False when it cannot be asked.
bool DiskSpace(const QString &folder, double &total, double &free);
bool DiskSpace(const QByteArray &nativeFolder, double &total, double &free);
