#include "fileops/OpenWith.h"
#include "platform/NativeName.h"
#include "platform/Shell.h"
#include "platform/TextFile.h"

#include <QFileInfo>

QStringList LoadOpenWithList(const QString &listFile)
{
    if (!QFileInfo(listFile).isFile())
        return {};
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
    WriteTextLines(listFile, list);
    return static_cast<int>(list.size()) - 1;
}

void OpenEntry(const QString &entryPath)
{
    if (!entryPath.isEmpty() && !RefusedByDesktop(entryPath, NativeIsDir(entryPath)))
        Shell().Open(entryPath);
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
    return isParent || !NativeIsFile(entryPath);
}

QString OpenRightFolder(const QString &entryPath, bool isParent)
{
    if (entryPath.isEmpty() || isParent || !NativeIsDir(entryPath))
        return QString();
    return entryPath;
}
