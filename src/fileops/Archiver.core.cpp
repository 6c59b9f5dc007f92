#include "fileops/Archiver.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/FdWrite.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QStringList DefaultArchiverPlaces()
{
    return {QStringLiteral("rar"), QStringLiteral("/usr/local/bin/rar"),
            QStringLiteral("/usr/bin/rar")};
}

QString FindArchiver(const QStringList &places)
{
    for (const QString &place : places) {
        if (place.isEmpty())
            continue;
        if (!place.contains(QLatin1Char('/'))) {
            const QString found = QStandardPaths::findExecutable(place);
            if (!found.isEmpty())
                return found;
            continue;
        }
        const QFileInfo info(place);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

QByteArray ShellQuote(const QByteArray &argument)
{
    QByteArray quoted;
    quoted.reserve(argument.size() + 2);
    quoted.append('\'');
    for (const char c : argument) {
        if (c == '\'')
            quoted.append("'\\''");
        else
            quoted.append(c);
    }
    quoted.append('\'');
    return quoted;
}

QByteArray FailedArchiveText()
{
    return QByteArrayLiteral("Архивация не удалась. Нажмите Enter, чтобы закрыть окно.");
}

QByteArray ArchiveScript(const QByteArray &archiver,
                         const QByteArray &archive,
                         const QList<QByteArray> &entries)
{
    QByteArray script;
    const QByteArray head = ShellQuote(archiver) + " a -ep1 -m4 " + ShellQuote(archive) + ' ';
    for (const QByteArray &entry : entries)
        script += head + ShellQuote(entry) + " || rar_failed=1\n";
    // The terminal closes with the script: after a failure it waits, so rar's words can be read.
    script += "[ \"$rar_failed\" != 1 ] || { printf '\\n%s' '" + FailedArchiveText() +
              "'; read rar_answer; }\n";
    return script;
}

TTerminal FindTerminal()
{
    // Debian's x-terminal-emulator takes "-e command args"; the others as each one wants.
    const std::pair<const char *, QStringList> terminals[] = {
        {"x-terminal-emulator", {QStringLiteral("-e")}},
        {"gnome-terminal", {QStringLiteral("--")}},
        {"konsole", {QStringLiteral("-e")}},
        {"xfce4-terminal", {QStringLiteral("-x")}},
        {"mate-terminal", {QStringLiteral("-x")}},
        {"qterminal", {QStringLiteral("-e")}},
        {"xterm", {QStringLiteral("-e")}},
    };
    for (const auto &[name, prefix] : terminals) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return {found, prefix};
    }
    return {};
}

QByteArray SelfRemovingScript(const QByteArray &script, const QByteArray &body)
{
    const qsizetype slash = script.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? script.left(slash) : QByteArray("/");
    // sh holds the script open: its text stays readable after the name is gone.
    // command -p: the system's own rm, whatever PATH the terminal was given.
    return "command -p rm -f -- " + ShellQuote(script) + "; command -p rmdir -- " +
           ShellQuote(folder) + "\n" + body;
}

QString WritePrivateScript(const QByteArray &body)
{
    QString reason;
    const QString folder = MakePrivateFolder(&reason);
    const QString script = folder + QStringLiteral("tmp.sh");
    if (folder.isEmpty())
        throw ETavrixError(QStringLiteral("Не удается записать файл tmp.sh: %1").arg(reason));
    const QByteArray native = QFile::encodeName(script);
    const QByteArray bytes = SelfRemovingScript(native, body);
    const int fd =
        open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && !WriteAll(fd, bytes))
        error = errno;
    if (fd >= 0 && close(fd) != 0 && !error)
        error = errno;
    if (error) {
        unlink(native.constData());
        rmdir(QFile::encodeName(folder).constData());
        throw ETavrixError(QStringLiteral("Не удается записать файл \"%1\": %2")
                               .arg(script, SystemErrorText(error)));
    }
    return script;
}

bool RunScriptInTerminal(const QString &script, const QString &workingDir)
{
    const QString folder = workingDir.isEmpty() ? QFileInfo(script).absolutePath() : workingDir;
    const QStringList command = {QStringLiteral("sh"), script};
    const TTerminal terminal = FindTerminal();
    if (terminal.program.isEmpty()) {
        const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
        return Shell().Start(sh.isEmpty() ? QStringLiteral("/bin/sh") : sh, {script}, folder);
    }
    return Shell().Start(terminal.program, terminal.prefix + command, folder);
}

void ArchiveEntries(const QString &folder, const QStringList &names, const QStringList &places)
{
    if (names.isEmpty())
        return;
    QString answer;
    if (!Dialogs().InputQuery(QStringLiteral("Введите имя файла"), QString(), answer))
        return;
    // No file name holds a double quote; the answer is refused as the Windows one was.
    if (answer.isEmpty() || answer.contains(QLatin1Char('"')))
        return;
    const QString archiver = FindArchiver(places);
    if (archiver.isEmpty()) {
        Dialogs().MessageBox(QStringLiteral("Не найден WinRar на вашем компе!"),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    const QString base = WithSlash(folder);
    QList<QByteArray> entries;
    entries.reserve(names.size());
    // Names are written as their bytes: a name that is not UTF-8 would else name its look-alike.
    for (const QString &name : names)
        entries.append(NativeName(base + name));
    // Written where no other user can swap it before the terminal runs it.
    const QString script =
        WritePrivateScript(ArchiveScript(NativeName(archiver), NativeName(base + answer), entries));
    // rar works in the pane's folder; the script's own folder is gone once sh has read it.
    const QString workingDir = QFileInfo(folder).isDir() ? folder : QDir::homePath();
    if (!RunScriptInTerminal(script, workingDir)) {
        unlink(QFile::encodeName(script).constData());
        rmdir(QFile::encodeName(QFileInfo(script).absolutePath()).constData());
    }
}
