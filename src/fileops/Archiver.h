#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// Where rar is looked for, in order: a bare name is looked up on PATH, a path is taken as it is.
QStringList DefaultArchiverPlaces();

/// The first place of \a places that is an executable file (a bare name: the first on PATH), as
/// an absolute path; empty when there is none.
QString FindArchiver(const QStringList &places);

/// \a argument as one sh word: between single quotes, an embedded quote written as '\''.
QByteArray ShellQuote(const QByteArray &argument);

/// The lines of tmp.sh: one `'rar' a -ep1 -m4 'archive' 'entry' || rar_failed=1` per entry, in
/// order, each ended by LF (a CR would become part of the last argument under sh), then a line
/// that, when one of them failed, shows FailedArchiveText() and waits for Enter. Paths are their
/// bytes.
/// What the terminal says after a failed rar, before it waits for Enter.
QByteArray FailedArchiveText();

QByteArray ArchiveScript(const QByteArray &archiver,
                         const QByteArray &archive,
                         const QList<QByteArray> &entries);

/// A terminal that can run a command: its program and the arguments before the command.
struct TTerminal
{
    QString program; ///< absolute path; empty for none
    QStringList prefix;
};

/// x-terminal-emulator, else the first installed of the usual terminals, on PATH.
TTerminal FindTerminal();

/// Runs `sh script` in a terminal window, or detached without one when no terminal is installed,
/// working in \a workingDir (empty: the script's folder). Started through the shell layer with
/// an argument list; nothing waits for it.
bool RunScriptInTerminal(const QString &script, const QString &workingDir = QString());

/// \a body after a first line that removes the script \a script and its folder: sh has the
/// script open by then, and no name of it is left to swap or to linger.
QByteArray SelfRemovingScript(const QByteArray &script, const QByteArray &body);

/// Writes tmp.sh holding SelfRemovingScript(body) into a new private folder (MakePrivateFolder)
/// and returns its path. Throws ETavrixError with the reason when it cannot be written.
QString WritePrivateScript(const QByteArray &body);

/// "В архив RAR" of a pane: asks for the archive name ("Введите имя файла"), writes tmp.sh
/// (WritePrivateScript) with one line per entry of \a names (in list order, "[..]" included) and
/// runs it. \a places: where rar is looked for (DefaultArchiverPlaces() in the program).
void ArchiveEntries(const QString &folder,
                    const QStringList &names,
                    const QStringList &places = DefaultArchiverPlaces());
