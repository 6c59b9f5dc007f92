/*
 * Asks for a folder through Dialogs() and remembers the last start folder given between calls.
 */
#include "components/TOpenFolder.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"

TOpenFolder::TOpenFolder(QObject *owner, const QString &name)
    : QObject(owner)
{
    setObjectName(name);
}

bool TOpenFolder::SelectFolder(const QString &Title, const QString &InitialDir)
{
    QString start = InitialDir;
    // Remembered before the checks below, so a cancelled choice or a missing folder still replaces
    // the previous one.
    if (!InitialDir.isEmpty())
        m_lastInitialDir = InitialDir;
    else
        start = m_lastInitialDir;
    // A start folder that no longer exists is passed on as none.
    if (!start.isEmpty() && !NativeIsDir(start))
        start.clear();
    QString chosen;
    if (!Dialogs().SelectFolder(Title, start, WithFiles, chosen))
        return false;
    // OK with nothing selected would otherwise make "/" of an empty text.
    if (chosen.isEmpty())
        return false;
    Folder = WithSlash(chosen);
    return true;
}
