#include "panes/TPaneModel.h"
#include "panes/PaneCompare.h"
#include "platform/Attributes.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"

#include <algorithm>

namespace {
const char *const kColumns[5] = {"Name", "Size", "Type", "Modified", "Attributes"};
}

TPaneModel::TPaneModel(TShellIconList &icons, QObject *parent)
    : QAbstractTableModel(parent)
    , m_icons(icons)
{}

int TPaneModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

int TPaneModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant TPaneModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TPaneEntry &e = m_entries[index.row()];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Bytes that are not valid UTF-8 show as replacement characters; the caption keeps them.
        return c == 0 ? DisplayName(e.caption) : e.SubText(c - 1);
    case Qt::EditRole:
        return c == 0 ? e.caption : e.SubText(c - 1);
    case Qt::DecorationRole:
        if (c == 0)
            return m_icons.Icon(e.imageIndex);
        return {};
    case Qt::TextAlignmentRole:
        if (c == 1 || c == 4)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TPaneModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 4)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kColumns[section]);
    if (role == Qt::TextAlignmentRole && (section == 1 || section == 4))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TPaneModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TPaneModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0)
        return false;
    QString text = value.toString();
    emit Edited(index.row(), text);
    SetCaption(index.row(), text);
    return true;
}

void TPaneModel::SetEntries(std::vector<TPaneEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void TPaneModel::RemoveRows(std::vector<int> rows)
{
    std::vector<char> removed(m_entries.size(), 0);
    bool any = false;
    for (const int row : rows) {
        if (row >= 0 && row < Count()) {
            removed[row] = 1;
            any = true;
        }
    }
    if (!any)
        return;
    // One pass over the entries: removing rows one at a time moves the rest once per row.
    emit layoutAboutToBeChanged();
    std::vector<int> newRow(m_entries.size(), -1);
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (removed[i])
            continue;
        newRow[i] = static_cast<int>(kept);
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    m_entries.resize(kept);
    const QModelIndexList old = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(old.size());
    for (const QModelIndex &i : old) {
        const int row = i.row() < static_cast<int>(newRow.size()) ? newRow[i.row()] : -1;
        moved.append(row < 0 ? QModelIndex() : index(row, i.column()));
    }
    changePersistentIndexList(old, moved);
    emit layoutChanged();
}

void TPaneModel::SetCaption(int row, const QString &caption)
{
    if (row < 0 || row >= Count() || m_entries[row].caption == caption)
        return;
    m_entries[row].caption = caption;
    m_entries[row].nameRank = TPaneEntry::kNoRank; // ranked again by the next name sort
    emit dataChanged(index(row, 0), index(row, 4));
}

void TPaneModel::SetAttributes(int row, unsigned attrs)
{
    if (row < 0 || row >= Count())
        return;
    constexpr unsigned kLetters = faReadOnly | faHidden | faSystem | faArchive;
    TPaneEntry &e = m_entries[row];
    e.attrs = (e.attrs & ~kLetters) | (attrs & kLetters);
    emit dataChanged(index(row, 0), index(row, 4));
}

void TPaneModel::SetFolderSize(int row, std::int64_t bytes)
{
    if (row < 0 || row >= Count() || m_entries[row].kind != TEntryKind::Folder)
        return;
    m_entries[row].size = bytes;
    m_entries[row].sizeCounted = true;
    emit dataChanged(index(row, 1), index(row, 1));
}

void TPaneModel::Sort(int column)
{
    if (column == 0)
        RankByName(m_entries); // once per listing; later clicks sort the ranks
    emit layoutAboutToBeChanged();
    const std::vector<int> order = PaneSortOrder(m_entries, column);
    std::vector<int> newRow(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        newRow[order[i]] = static_cast<int>(i);
    ApplySortOrder(m_entries, order);
    // Selection and focus follow their entries, as a list view's own sort keeps them.
    const QModelIndexList old = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(old.size());
    for (const QModelIndex &i : old)
        moved.append(index(newRow[i.row()], i.column()));
    changePersistentIndexList(old, moved);
    emit layoutChanged();
}
