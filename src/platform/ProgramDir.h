#pragma once

#include <QString>

/// The folder that holds Tavrix.ini, the list files and tmp.sh, ending in "/": $TAVRIX_DIR when
/// it names an existing folder, else the executable's folder, or $XDG_CONFIG_HOME/tavrix/ for an
/// installed copy. Decided once at start-up (InitProgramDir) and kept, so that a relative
/// TAVRIX_DIR does not move when the current folder changes.
QString ProgramDir();

/// ProgramDir() followed by \a fileName.
QString ProgramFile(const QString &fileName);

/// Decides the program folder now and keeps it; called first thing at start-up.
void InitProgramDir();

/// The facts the program folder is chosen from, so that the rule can be tried without installing.
struct TProgramDirFacts
{
    QString tavrixDir;     ///< $TAVRIX_DIR as given (may be relative or empty)
    QString currentDir;    ///< the folder a relative TAVRIX_DIR is taken from
    QString executableDir; ///< the running executable's folder
    bool executableDirWritable = true;
    QString configHome; ///< $XDG_CONFIG_HOME, or ~/.config when unset
};

/// True when \a executableDir is an installed copy's bin/ folder (its ../share/tavrix/ exists).
bool IsInstalledLayout(const QString &executableDir);

/// The program folder for \a facts, ending in "/". An installed copy (a folder the user cannot
/// write, or a bin/ folder beside share/tavrix/) keeps its data in configHome + "/tavrix/".
/// Creates nothing.
QString ChooseProgramDir(const TProgramDirFacts &facts);

/// The help file: Help.html in the program folder, else beside the executable, else in the
/// executable's ../share/tavrix/; empty when there is none.
QString HelpFile();

/// HelpFile() for given folders.
QString FindHelpFile(const QString &programDir, const QString &executableDir);
