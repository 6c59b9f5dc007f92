#include "settings/SystemTools.h"
#include "platform/Dialogs.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "platform/TextFile.h"

#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

QList<TToolCommand> ControlPanelTools()
{
    return {{QStringLiteral("gnome-control-center")},
            {QStringLiteral("systemsettings")},
            {QStringLiteral("xfce4-settings-manager")},
            {QStringLiteral("lxqt-config")}};
}

QList<TToolCommand> DisplayTools()
{
    return {{QStringLiteral("gnome-control-center"), QStringLiteral("display")},
            {QStringLiteral("systemsettings"), QStringLiteral("kcm_kscreen")},
            {QStringLiteral("xfce4-display-settings")},
            {QStringLiteral("lxqt-config-monitor")},
            {QStringLiteral("arandr")}};
}

QList<TToolCommand> RegistryTools()
{
    return {{QStringLiteral("dconf-editor")}};
}

TToolCommand FindTool(const QList<TToolCommand> &tools)
{
    for (const TToolCommand &tool : tools) {
        if (tool.isEmpty())
            continue;
        const QString found = QStandardPaths::findExecutable(tool.front());
        if (found.isEmpty())
            continue;
        TToolCommand command = tool;
        command.front() = found;
        return command;
    }
    return {};
}

namespace {
// A tool that ends with a failure this soon after its start did not open its window (a
// desktop's settings centre outside that desktop, no display): the user hears why.
constexpr qint64 QuickEndMs = 5000;

void TellQuickEnd(const QString &program, int status)
{
    const QString how = WIFSIGNALED(status)
                            ? QStringLiteral("остановлена сигналом %1").arg(WTERMSIG(status))
                            : QStringLiteral("завершилась с кодом %1").arg(WEXITSTATUS(status));
    Dialogs().MessageBox(QStringLiteral("Программа %1 %2 сразу после запуска.")
                             .arg(QFileInfo(program).fileName(), how),
                         QStringLiteral("Tavrix"), Mb::Ok);
}
} // namespace

bool StartWatched(const TToolCommand &command)
{
    std::vector<QByteArray> bytes;
    for (const QString &part : command)
        bytes.push_back(QFile::encodeName(part));
    std::vector<char *> argv;
    for (QByteArray &part : bytes)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    // A session of its own, so the tool outlives Tavrix and takes no signal of its terminal.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv.front(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        Dialogs().MessageBox(QStringLiteral("Не удалось запустить программу %1: %2")
                                 .arg(command.front(), SystemErrorText(error)),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return false;
    }
    // The tool is our child. For its first seconds the window's thread looks for its end and
    // tells a failure; after that a thread of its own reaps it whenever it ends, touching nothing
    // of Qt, so that it may outlive the window.
    const auto reapLater = [pid] {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        reapLater();
        return true;
    }
    auto *watch = new QTimer(app);
    watch->setInterval(50);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const QString program = command.front();
    GuardedConnect(watch, &QTimer::timeout, app, [watch, clock, pid, program, reapLater] {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if ((got == 0 || (got < 0 && errno == EINTR)) && clock->elapsed() < QuickEndMs)
            return;
        watch->stop();
        watch->deleteLater();
        if (got <= 0)
            reapLater();
        else if (got == pid && (WIFSIGNALED(status) || WEXITSTATUS(status) != 0))
            TellQuickEnd(program, status);
    });
    watch->start();
    return true;
}

bool StartTool(const QList<TToolCommand> &tools)
{
    const TToolCommand command = FindTool(tools);
    if (command.isEmpty()) {
        QStringList names;
        for (const TToolCommand &tool : tools)
            if (!tool.isEmpty() && !names.contains(tool.front()))
                names.append(tool.front());
        Dialogs().MessageBox(QStringLiteral("Не найдена программа: ") +
                                 names.join(QStringLiteral(", ")),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return false;
    }
    return StartWatched(command);
}

void RunCompanion()
{
    const QString run = ProgramFile(QStringLiteral("run"));
    if (!QFileInfo(run).isFile()) {
        Dialogs().MessageBox(QStringLiteral("Не найден файл запуска:\r") + DisplayName(run),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return;
    }
    // A `run` another user put there (or a link of theirs to one) would run as us.
    QByteArray target;
    struct stat st
    {
    };
    if (!FollowOwnLinks(QFile::encodeName(run), target) || stat(target.constData(), &st) != 0 ||
        !IsTrustedOwner(st.st_uid))
        Dialogs().MessageBox(
            QStringLiteral("Файл запуска принадлежит другому пользователю и не запускается:\r") +
                DisplayName(run),
            QStringLiteral("Tavrix"), Mb::Ok);
    else
        Shell().Open(run);
}

void OpenHelp()
{
    const QString help = HelpFile();
    if (!help.isEmpty())
        Shell().Open(help);
    else
        Dialogs().MessageBox(QStringLiteral("Файл справки не найден"), QStringLiteral("Tavrix"),
                             Mb::Ok);
}
