#include "platform/ProgramDir.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramDir()
{
    QString dir;
    const QString env = qEnvironmentVariable("TAVRIX_DIR");
    if (!env.isEmpty() && QFileInfo(env).isDir())
        dir = QFileInfo(env).absoluteFilePath();
    else if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QDir::currentPath();
    return WithSlash(dir);
}

QString ProgramFile(const QString &fileName)
{
    return ProgramDir() + fileName;
}
