#pragma once

#include "netscan/NetScan.h"

#include <QString>
#include <QStringList>

#include <cstdint>

/// How many entries a search history keeps.
constexpr int kHistoryMax = 15;

/// Puts \a text first in a most-recently-used list (compared without regard to case). False
/// when it was first already and nothing changed; the list then needs no saving.
bool RememberInHistory(QStringList &items, const QString &text);

/// KB of a size as the result list shows it: bytes / 1024 rounded to the nearest, halves to the
/// even neighbour.
std::int64_t SizeInKb(std::int64_t bytes);

/// A size bound typed into a box: a whole number that fits 32 bits, anything else 0 (no bound).
int SizeBound(const QString &text);

/// True when a result of \a kb lies within the bounds (0 = no bound, both inclusive).
bool WithinBounds(std::int64_t kb, int lower, int upper);

/// The start folders of a network search: smb://host/share/ for every share whose name does not
/// end in "$" (hidden shares are never searched), in the scan's order.
QStringList ShareFolders(const QList<TScannedShare> &shares);
