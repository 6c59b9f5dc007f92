/*
 * Keeps the list of "open with" programs in step with its text file, and decides what opening an
 * entry or showing it in the right pane may do. Paths are tested on disk at each call, so the
 * answers follow the present state of the entry.
 */
#include "fileops/OpenWith.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"
#include "platform/Shell.h"
#include "platform/TextFile.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {
// A link whose target is gone (or a loop of links): following it finds nothing.
bool NamesNothing(const QString &link)
{
    struct stat st
    {
    };
    // Other errors, such as a denied search permission, do not prove that the target is gone, so
    // they give false.
    return ::stat(NativeName(link).constData(), &st) != 0 &&
           (errno == ENOENT || errno == ENOTDIR || errno == ELOOP);
}
} // namespace

QStringList LoadOpenWithList(const QString &listFile)
{
    if (!QFileInfo(listFile).isFile())
        return {};
    // Indexes count only the kept lines, and the next AppendOpenWith saves the list without the
    // dropped ones.
    QStringList list;
    for (const QString &line : ReadTextLines(listFile))
        if (!line.isEmpty() && QFileInfo(line).isFile())
            list.append(line);
    return list;
}

int OpenWithIndex(const QStringList &list, const QString &program)
{
    // Linux names are case-sensitive: /x/MyEditor and /x/myeditor are two programs.
    return static_cast<int>(list.indexOf(program));
}

int AppendOpenWith(QStringList &list, const QString &listFile, const QString &program)
{
    list.append(program);
    // The append must come first: when this throws, ChooseOpenWithProgram takes the last index of
    // the list as the new program's.
    WriteTextLines(listFile, list);
    return static_cast<int>(list.size()) - 1;
}

void OpenEntry(const QString &entryPath)
{
    if (entryPath.isEmpty())
        return;
    // The desktop would fail on it without a word.
    if (NativeIsLink(entryPath) && NamesNothing(entryPath)) {
        Dialogs().MessageBox(QStringLiteral("Ссылка указывает на несуществующий объект:\r") +
                                 DisplayName(entryPath),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    if (!RefusedByDesktop(entryPath, NativeIsDir(entryPath)))
        OpenChosenEntry(entryPath);
}

void OpenPaneFolder(const QString &folder)
{
    if (!folder.isEmpty() && !RefusedByDesktop(folder, true))
        Shell().OpenFolder(folder);
}

bool OpenRightVisible(const QString &entryPath, bool isParent)
{
    if (entryPath.isEmpty())
        return false;
    // The parent entry and a vanished path pass here, but OpenRightFolder returns an empty string
    // for both, so the click does nothing.
    return isParent || !NativeIsFile(entryPath);
}

QString OpenRightFolder(const QString &entryPath, bool isParent)
{
    if (entryPath.isEmpty() || isParent || !NativeIsDir(entryPath))
        return QString();
    return entryPath;
}
