#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

/// One line of /proc/self/mountinfo.
struct TMountEntry
{
    QString root;       ///< the mounted part of the source file system ("/" for a whole one)
    QString mountPoint; ///< unescaped
    QString fsType;
    QString source;
};

/// Parses the text of /proc/self/mountinfo; malformed lines are skipped.
std::vector<TMountEntry> ParseMountInfo(const QString &text);

/// Kinds of a drive, which are also the indexes of the drive pictures.
enum TDriveKind : int { dkOther = 0, dkRemovable = 1, dkFixed = 2, dkNetwork = 3, dkOptical = 4 };

/// A drive as the drive bar shows it.
struct TDrive
{
    QString mountPoint; ///< the folder the button lists, ending in "/"
    QString caption;    ///< "/" for the root, else the last component of the mount point
    int kind = dkOther;
    QString source;
    QString fsType;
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
/// keep the last (topmost) mount.
std::vector<TDrive> DrivesFromMounts(const std::vector<TMountEntry> &mounts,
                                     const TDriveProbe &probe);

/// The drives of this machine.
std::vector<TDrive> SystemDrives();

/// The drives that the drive bar and the folder trees show: SystemDrives() unless a test set a
/// mount table fixture with SetDriveSource.
std::vector<TDrive> Drives();
using TDriveSource = std::function<std::vector<TDrive>()>;
/// nullptr restores SystemDrives.
void SetDriveSource(TDriveSource source);

/// The mount points of \a drives joined by newlines: what the drive timer compares.
QString DriveLettersOf(const std::vector<TDrive> &drives);

/// The word of a kind, "[...]" hints: "[<label or word>]"; a floppy is "[Гибкий диск 3,5]".
QString KindWord(int kind);
/// Hint and kind of a drive (label from the probe); the floppy is never queried.
std::pair<QString, int> DriveCaptionOf(const TDrive &drive, const QString &label);

/// Index of the drive whose mount point is the longest prefix of \a folder at a "/" boundary;
/// -1 for smb:// folders and when none matches.
int DriveIndexForFolder(const std::vector<QString> &mountPoints, const QString &folder);

/// statvfs of a mount point: total = f_blocks x f_frsize, free = f_bavail x f_frsize.
bool DiskSpace(const QString &mountPoint, double &total, double &free);
