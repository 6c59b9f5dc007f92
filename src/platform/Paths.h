#pragma once

#include <QString>

/// \a folder with a "/" at its end: how every Tavrix folder text ends.
QString WithSlash(const QString &folder);

/// A name that stays in its folder: not empty, not "." or "..", no "/" and no zero character
/// (which would cut the name short on its way to the system).
bool IsPlainName(const QString &name);
