#pragma once

#include <QString>

class QWidget;
struct TCopyProgress;

/// Operation codes of ShellFileOp.
enum : int { FO_COPY = 2 };

/// The operating system's copy: one operation for the whole source list (one full path, or full
/// paths each followed by a zero character) into the folder \a To, with a standard progress
/// dialog owned by \a Owner's window and the standard replace question (Dialogs().AskReplace),
/// asked while the progress window is hidden and \a Owner's window active; missing folders are
/// created without asking, errors are shown as they are reported. True when everything was
/// copied or deliberately skipped; false when it failed or was cancelled, and for any operation
/// other than FO_COPY. Copies have no undo, so \a AllowUndo changes nothing.
bool ShellFileOp(
    QWidget *Owner, int Operation, const QString &From, const QString &To, bool AllowUndo);

/// The progress window's text: the file being copied, the target folder, files done of all.
QString ShellCopyProgressText(const TCopyProgress &p, const QString &to);
