#pragma once

#include <QString>

/// \a folder with a "/" at its end: how every Tavrix folder text ends.
QString WithSlash(const QString &folder);
