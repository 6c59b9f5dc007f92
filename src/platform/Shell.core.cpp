#include "platform/Shell.h"
#include "platform/Dialogs.h"
#include "platform/NativeName.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <unistd.h>

namespace {
/// The URL of a path of another system ("smb://host/share/dir/name", not encoded), or an
/// invalid URL for a local path: host and path as they are, encoded where a URL needs it.
QUrl RemoteUrl(const QString &path)
{
    const qsizetype schemeEnd = path.indexOf(QLatin1String("://"));
    if (path.startsWith(QLatin1Char('/')) || schemeEnd <= 0)
        return {};
    const QString rest = path.mid(schemeEnd + 3);
    if (rest.isEmpty())
        return {};
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QUrl url;
    url.setScheme(path.left(schemeEnd).toLower());
    url.setHost(slash < 0 ? rest : rest.left(slash));
    url.setPath(slash < 0 ? QStringLiteral("/") : rest.mid(slash), QUrl::DecodedMode);
    return url.isValid() ? url : QUrl();
}

class TDesktopShell : public TShell
{
public:
    bool Open(const QString &path) override
    {
        // A file on a share goes to the desktop by its smb:// URL.
        if (const QUrl url = RemoteUrl(path); url.isValid())
            return QDesktopServices::openUrl(url);
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable()) {
            const QString folder = info.absolutePath();
            // A program works in its own folder, and so does Tavrix from then on.
            QDir::setCurrent(folder);
            if (Start(info.absoluteFilePath(), {}, folder))
                return true;
            // Not a program after all: a document with execute bits, as files on Windows volumes
            // often have. It opens like any other document.
        }
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    bool OpenWith(const QString &program, const QString &path) override
    {
        return Start(program, {path}, QFileInfo(path).absolutePath());
    }
    bool OpenFolder(const QString &folder) override
    {
        if (const QUrl url = RemoteUrl(folder); url.isValid())
            return QDesktopServices::openUrl(url);
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
    bool
    Start(const QString &program, const QStringList &arguments, const QString &workingDir) override
    {
        return QProcess::startDetached(program, arguments, workingDir);
    }
};

TDesktopShell g_desktop;
TShell *g_shell = nullptr;
} // namespace

bool RefusedByDesktop(const QString &path, bool folder)
{
    if (!HasForeignBytes(path))
        return false;
    const QString text =
        folder ? QStringLiteral(
                     "Имя папки не в кодировке UTF-8, открыть её средствами системы нельзя:\r")
               : QStringLiteral(
                     "Имя файла не в кодировке UTF-8, открыть его средствами системы нельзя:\r");
    Dialogs().MessageBox(text + DisplayName(path), QStringLiteral("Tavrix"), Mb::Ok);
    return true;
}

bool TShell::OpenDocument(const QString &path)
{
    if (const QUrl url = RemoteUrl(path); url.isValid())
        return QDesktopServices::openUrl(url);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

namespace {
// An executable regular file whose first bytes are "#!". A file that cannot be read is left to
// run as it would.
bool IsExecutableScript(const QString &path)
{
    if (path.isEmpty() || RemoteUrl(path).isValid())
        return false;
    const QByteArray native = NativeName(path);
    if (::access(native.constData(), X_OK) != 0)
        return false;
    QFile file;
    if (!NativeOpenRead(file, path))
        return false;
    char head[2] = {};
    return file.read(head, 2) == 2 && head[0] == '#' && head[1] == '!';
}
} // namespace

bool OpenChosenEntry(const QString &path)
{
    if (!IsExecutableScript(path))
        return Shell().Open(path);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    switch (Dialogs().AskRunScript(QStringLiteral("«%1» — исполняемый текстовый файл (сценарий).\r"
                                                  "Запустить его или открыть как документ?")
                                       .arg(DisplayName(name)),
                                   QStringLiteral("Tavrix"))) {
    case Mb::IdYes:
        return Shell().Open(path);
    case Mb::IdNo:
        return Shell().OpenDocument(path);
    default:
        return false;
    }
}

TShell &Shell()
{
    return g_shell ? *g_shell : g_desktop;
}

void SetShell(TShell *shell)
{
    g_shell = shell;
}
