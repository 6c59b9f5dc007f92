#pragma once

#include "panes/TPaneEntry.h"

#include <QCollator>

#include <vector>

/// The locale text comparison of the panes: the system locale's collation, or a linguistic one
/// where the system locale is C (whose byte order would put "[" after capital letters).
const QCollator &PaneCollator();
int LocaleCompare(const QString &a, const QString &b);

/// The pane comparison of two entries by column: positive when \a a must come after \a b.
/// The parent entry comes first in every column.
/// Name: folders before files, each group in the locale's name
/// order; attributes compare their letters three-way; size and date answer only "greater"
/// (1 or 0) and call entries without that figure equal to all; the type column and unknown
/// columns call every pair equal.
int ComparePaneEntries(int column, const TPaneEntry &a, const TPaneEntry &b);

/// Gives every entry its place in the name order (TPaneEntry::nameRank) unless all have one:
/// collation keys made in a few threads into one buffer, sorted as fixed-size records.
void RankByName(std::vector<TPaneEntry> &entries);

/// Sorts ascending by \a column, the parent entry first, stable: the order ComparePaneEntries
/// gives, with the entries whose size or date is unknown first in a "greater only" column. The
/// name column uses the entries' ranks when all have one.
std::vector<int> PaneSortOrder(const std::vector<TPaneEntry> &entries, int column);
/// Rearranges \a entries so that position i holds the entry that was at order[i].
void ApplySortOrder(std::vector<TPaneEntry> &entries, const std::vector<int> &order);
/// Sorts \a entries by \a column (ranking them first for the name column).
void SortPaneEntries(std::vector<TPaneEntry> &entries, int column);
