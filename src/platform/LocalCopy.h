#pragma once

// The copy's fast paths on local files: descriptors, copy_file_range, holes, the partial-file
// mark and the checks by device and inode. The copy job takes them where a side of a copy is a
// local folder; everything else goes through the folder interface. Calls that fail give the
// errno (0 when fine), so that the job words the message as it words every other.

#include "platform/TFolderSystem.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

/// An open local file by its descriptor, which the copy's fast paths reach.
class TLocalFile : public TFolderFile
{
public:
    TLocalFile(int fd, const QString &path);
    ~TLocalFile() override;
    int Fd() const { return m_fd; }

    std::int64_t Read(char *data, std::int64_t maxSize) override;
    void Write(const char *data, std::int64_t size) override;
    void Seek(std::int64_t offset) override;
    TFolderEntry Facts() override;
    void Close() override;
    /// Closes; the errno of a failed close, 0 when it kept everything.
    int CloseError();

private:
    int m_fd;
    QString m_path;
};

/// The source of a copy: opened without blocking (a pipe would wait for a writer) and, unless
/// \a followLink, without following a link that took the file's place since it was listed.
/// \a st gets the open file's facts. Null with \a error set when it cannot be opened.
std::unique_ptr<TLocalFile>
OpenLocalSource(const QString &path, bool followLink, struct stat &st, int &error);

/// How a copy's local target is opened; links in its place are never followed.
enum class TLocalTarget : std::uint8_t {
    New,      ///< only a new file (O_EXCL), made with \a mode
    Truncate, ///< an existing file emptied and written over where it is
    Resume,   ///< an existing file, written on at its end
};

/// The facts of a path as lstat gives them (\a follow: as stat); the errno or 0.
int LocalFacts(const QString &path, bool follow, struct stat &st);

/// The folders from \a folder up to the root as the file system links them (a path text does
/// not show a bind mount of a folder below itself), as device and inode; the errno or 0.
int LocalFoldersAbove(const QString &folder,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>> &above);

/// The process's umask without changing it (umask() would, for every thread at once); -1 when
/// unknown.
int ReadUmask();

/// What the partial mark records of its source: a changed source is another file to resume
/// from.
QByteArray PartialMarkOf(std::int64_t size, std::int64_t mtimeSec, std::int32_t mtimeNsec);
bool SetPartialMark(int fd, const QByteArray &mark);
void RemovePartialMark(int fd);

/// What the data copy tells its caller.
struct TLocalCopyHooks
{
    /// Asked before every chunk; false stops the copy (it may wait while paused).
    std::function<bool()> proceed;
    /// The copy got to \a at; \a bytes more of the file are done, \a written of them copied
    /// (holes are done without being written).
    std::function<void(std::int64_t at, std::int64_t bytes, bool written)> advanced;
};
constexpr int LocalCopyStopped = -1;
/// Copies the bytes \a offset..\a size of \a in to the same place of \a out: copy_file_range in
/// chunks of \a chunk, read/write where the kernel cannot copy between the two file systems,
/// and with \a sparse the holes left holes. 0, LocalCopyStopped, or the errno of a failure;
/// \a sourceFailed (where given) tells a failure to read \a in from one to write \a out.
int CopyLocalData(int in,
                  int out,
                  std::int64_t offset,
                  std::int64_t size,
                  bool sparse,
                  std::int64_t chunk,
                  QByteArray &buffer,
                  const TLocalCopyHooks &hooks,
                  bool *sourceFailed = nullptr);
/// Reads a file that is read once, start to end.
void AdviseSequential(int fd);

/// Gives an open file its mode (unless \a mode is negative) and times.
void FinishLocalFile(int fd, int mode, const struct timespec &atime, const struct timespec &mtime);

int ReadLocalLink(const QString &path, QByteArray &target);

/// The name of a copy's temporary of \a kind ("part", "link", "dir") in \a folder:
/// ".tavrix-KIND-PID-RANDOM", so that a later copy knows whose it is and no one can guess it.
QString CopyTemporaryName(const QString &folder, const char *kind);
/// \a name is a temporary of a copy whose process no longer runs (in any folder system).
bool IsStaleTemporaryName(const QString &name);

/// A named point of the copy where a test may have the process killed (TAVRIX_TEST_KILL_AT) or
/// stopped (TAVRIX_TEST_STOP_AT); two environment look-ups where it is reached.
void TestPoint(const char *name);

// The copy's local target walked by folder descriptors: every name is looked up in a folder
// already open, and links are not followed, so that a folder another user swaps for a link
// while the copy runs leads it nowhere else. Calls give the errno, 0 when fine.

/// Opens the folder \a name in \a parent (AT_FDCWD for a full path), following a link only
/// where \a followLink; \a fd gets the descriptor.
int OpenLocalFolderAt(int parent, const QByteArray &name, bool followLink, int &fd);
/// Makes the folder \a name in \a parent, the process's alone (0700), and opens it; EEXIST also
/// where what is found under its name is not the folder made.
int MakeLocalFolderAt(int parent, const QByteArray &name, int &fd);
/// lstat of \a name in \a dir.
int LocalFactsAt(int dir, const QByteArray &name, struct stat &st);
/// Opens the copy's target \a name in \a dir as \a how says (a new one with \a mode), never
/// through a link; \a path names it in messages. Null with \a error set when it cannot.
std::unique_ptr<TLocalFile> OpenLocalTargetAt(int dir,
                                              const QByteArray &name,
                                              const QString &path,
                                              TLocalTarget how,
                                              unsigned mode,
                                              int &error);
/// Renames within \a dir; unless \a replace, never over an existing entry (EEXIST).
int RenameLocalAt(int dir, const QByteArray &from, const QByteArray &to, bool replace);
int RemoveLocalAt(int dir, const QByteArray &name, bool folder);
/// Removes the folder \a name in \a dir with everything in it, following no link.
void RemoveLocalTreeAt(int dir, const QByteArray &name);
int MakeLocalLinkAt(const QByteArray &target, int dir, const QByteArray &name);
/// Sets the times of \a name in \a dir itself (a link's own).
void SetLocalTimesAt(int dir,
                     const QByteArray &name,
                     const struct timespec &atime,
                     const struct timespec &mtime);
/// Gives an open folder its mode and, where given, its times.
void FinishLocalFolder(int fd,
                       unsigned mode,
                       const struct timespec *atime,
                       const struct timespec *mtime);
/// The file \a name in \a dir carries \a mark.
bool HasPartialMarkAt(int dir, const QByteArray &name, const QByteArray &mark);
/// Only a partial file that this program left from this very source, unchanged since, is
/// resumed: \a existing (lstat of \a name in \a dir) carries the mark of \a source and holds
/// the first bytes of the open \a sourceFd.
bool IsLocalPartialOfAt(int dir,
                        const QByteArray &name,
                        const struct stat &existing,
                        const struct stat &source,
                        int sourceFd);
/// The process may write to the file \a name in \a dir.
bool LocalWritableAt(int dir, const QByteArray &name);
/// Removes the temporaries of ours that copies of processes no longer running left in the open
/// folder \a dir.
void RemoveStaleTemporariesAt(int dir);
/// Writes an open file's data to its disk (fdatasync); what write-back failed with shows here.
int SyncLocalData(int fd);
/// Writes all that waits for the disk of the file system of \a fd (syncfs), and tells a
/// write-back failure of that file system since \a fd was opened.
int SyncLocalFileSystem(int fd);
/// Starts writing a range of an open file to its disk, without waiting for it.
void StartWriteBack(int fd, std::int64_t offset, std::int64_t length);
/// Only the process's user (or root) may change the entries of the open folder \a fd.
bool LocalFolderIsPrivate(int fd);
