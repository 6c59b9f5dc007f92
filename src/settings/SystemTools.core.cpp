#include "settings/SystemTools.h"
#include "platform/Dialogs.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"

#include <QFileInfo>
#include <QStandardPaths>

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

bool StartTool(const QList<TToolCommand> &tools)
{
    const TToolCommand command = FindTool(tools);
    if (command.isEmpty()) {
        QStringList names;
        for (const TToolCommand &tool : tools)
            if (!tool.isEmpty() && !names.contains(tool.front()))
                names.append(tool.front());
        Dialogs().MessageBox(QStringLiteral("Не найдена программа: ") + names.join(QStringLiteral(", ")),
                             QStringLiteral("Tavrix"), Mb::Ok);
        return false;
    }
    Shell().Start(command.front(), command.mid(1), QString());
    return true;
}

void RunCompanion()
{
    const QString run = ProgramFile(QStringLiteral("run"));
    if (QFileInfo(run).isFile())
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
