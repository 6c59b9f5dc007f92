#pragma once

#include <QString>
#include <QStringList>

struct TCopyConflict;

/// The names of a source list: one full path (single form) or full paths each followed by one
/// zero character (list form; text after the last zero is not a name, empty names are skipped).
QStringList SourceListNames(const QString &source);

/// A list-form source list: each name followed by one zero character.
QString MakeSourceList(const QStringList &names);

/// The last component of a folder path, without a trailing "/"; the whole path when it has no
/// "/" before its last character.
QString LastFolderName(const QString &path);

/// The dropped names that may be copied into \a target (ending in "/"): existing files whose name
/// is not a file there yet, existing folders whose last name is not a folder there yet.
QStringList AcceptDroppedNames(const QStringList &names, const QString &target);

/// The question asked before an existing file is replaced.
QString OverwriteQuestionText(const TCopyConflict &conflict);
