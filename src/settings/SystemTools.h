#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One desktop tool: its program and arguments.
using TToolCommand = QStringList;

/// The desktops' control panels, in the order they are tried.
QList<TToolCommand> ControlPanelTools();
/// The desktops' display settings.
QList<TToolCommand> DisplayTools();
/// The settings database editor, Linux's nearest to a registry editor.
QList<TToolCommand> RegistryTools();

/// The first command of \a tools whose program is on PATH, its program made absolute; empty
/// when none is installed.
TToolCommand FindTool(const QList<TToolCommand> &tools);

/// Starts the first installed of \a tools; when none is, tells the user which programs were
/// looked for ("Не найдена программа: " and the names). True when a tool was started.
bool StartTool(const QList<TToolCommand> &tools);
/// Starts \a command (an absolute program and its arguments) in a session of its own; a start
/// that fails, or a tool that fails within seconds of its start, is told in a message (the
/// latter from the event loop). True when it started.
bool StartWatched(const TToolCommand &command);

/// "Выполнить": opens the program folder's `run` through the shell layer when it exists, else
/// says it is missing.
void RunCompanion();

/// "Справка": opens Help.html through the desktop, else says "Файл справки не найден".
void OpenHelp();
