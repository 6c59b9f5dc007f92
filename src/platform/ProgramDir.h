#pragma once

#include <QString>

#include <sys/types.h>

/// The folder that holds Tavrix.ini and the list files, ending in "/": $TAVRIX_DIR when it names
/// an existing folder, else the executable's folder, or $XDG_CONFIG_HOME/tavrix/ for an
/// installed copy and in place of a folder IsTrustedFolder refuses. Start-up removes the
/// temporaries killed saves left in it. Decided once at start-up (InitProgramDir) and kept, so that
/// a relative TAVRIX_DIR does not move when the current folder changes.
QString ProgramDir();

/// ProgramDir() followed by \a fileName.
QString ProgramFile(const QString &fileName);

/// Decides the program folder now and keeps it; called first thing at start-up.
void InitProgramDir();

/// Why the program folder chosen at start-up is not used (another user owns it or may write
/// into it), once: the message's text, then empty until the folder is decided again.
QString TakeProgramDirNotice();

/// True for the user's own user id and root's: the owners whose data files and links are taken.
bool IsTrustedOwner(uid_t owner);

/// True when \a folder may hold Tavrix's data: a folder owned by the user or root that neither
/// its group nor other users may write.
bool IsTrustedFolder(const QString &folder);

/// Makes \a folder, when missing, for the user alone (0700), its parents as usual. False when
/// it could not be made.
bool MakeOwnFolder(const QString &folder);

/// A new folder only the user can enter, for a file another user must not swap (tmp.sh): made
/// by mkdtemp under $XDG_RUNTIME_DIR, else under /tmp; ends in "/". Empty, with the system's
/// reason in \a reason, when none could be made.
QString MakePrivateFolder(QString *reason = nullptr);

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
