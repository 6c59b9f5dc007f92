#pragma once

#include <QString>
#include <QStringList>

/// The programs of OpenWith.lst that still exist, in file order. Blank lines and paths that name
/// no file are dropped; the file itself is not rewritten. A missing file gives an empty list.
QStringList LoadOpenWithList(const QString &listFile);

/// Index of \a program in \a list, compared exactly; -1 when it is not there.
int OpenWithIndex(const QStringList &list, const QString &program);

/// Appends \a program to \a list and saves the whole list to \a listFile; returns its index.
/// Throws ETavrixError when the file cannot be written (the list keeps the program then too).
int AppendOpenWith(QStringList &list, const QString &listFile, const QString &program);

/// "Октрыть": the entry opens as the desktop would open it (a program starts in its own folder).
/// Nothing happens for an empty path (no selected entry).
void OpenEntry(const QString &entryPath);

/// "Открыть директорию": the pane's folder in the desktop's file manager; needs no selection.
void OpenPaneFolder(const QString &folder);

/// Whether "Открыть справа" shows for the selected entry: for a parent entry or anything that is
/// not an existing file; never without a selection (\a entryPath empty).
bool OpenRightVisible(const QString &entryPath, bool isParent);

/// The folder that "Открыть справа" lists in the right pane, or empty when it does nothing
/// (no selection, the parent entry, not an existing folder).
QString OpenRightFolder(const QString &entryPath, bool isParent);
