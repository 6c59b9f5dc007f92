#pragma once

#include <QString>
#include <QStringList>

/// Opens files, folders and programs the way the desktop does. Programs are always started with
/// an argument list, never through a shell command line. Tests install their own to observe.
class TShell
{
public:
    virtual ~TShell() = default;
    /// An executable regular file starts detached with its folder as working folder (the
    /// process's own current folder changes too); anything else goes to the desktop (xdg-open).
    virtual bool Open(const QString &path) = 0;
    /// Opens a file as a document in the desktop's program for it, even when it is executable.
    virtual bool OpenDocument(const QString &path);
    /// Starts \a program with \a path as its one argument.
    virtual bool OpenWith(const QString &program, const QString &path) = 0;
    /// Shows a folder in the desktop's file manager.
    virtual bool OpenFolder(const QString &folder) = 0;
    /// Starts a program detached with arguments.
    virtual bool
    Start(const QString &program, const QStringList &arguments, const QString &workingDir) = 0;
};

/// True, after a message that says why, when \a path holds bytes that are not UTF-8: the desktop
/// and the programs it starts take a name as text, which would name another file. \a folder
/// words the message for a folder.
bool RefusedByDesktop(const QString &path, bool folder = false);

/// Opens an entry the user chose in a list (Enter, "Открыть"): an executable file that is a
/// script ("#!" first) may be a document with execute bits, as every file on a FAT stick is, so
/// the user is asked to run it ("Запустить"), open it ("Открыть") or neither; anything else goes
/// to Shell().Open, programs run as ever. False when nothing was opened.
bool OpenChosenEntry(const QString &path);

/// The shell in use; the desktop's unless a test installed its own.
TShell &Shell();
/// Installs \a shell (not owned); nullptr restores the desktop's.
void SetShell(TShell *shell);
