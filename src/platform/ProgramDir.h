#pragma once

#include <QString>

/// The folder that holds Tavrix.ini and the list files, ending in "/":
/// $TAVRIX_DIR when it names an existing folder, else the executable's folder.
QString ProgramDir();

/// ProgramDir() followed by \a fileName.
QString ProgramFile(const QString &fileName);
