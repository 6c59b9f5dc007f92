#include "panes/TPaneModel.h"
#include "panes/PaneCompare.h"
#include "platform/IconList.h"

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
    case Qt::EditRole:
        return c == 0 ? e.caption : e.sub[c - 1];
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
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < 0 || *it >= Count())
            continue;
        beginRemoveRows({}, *it, *it);
        m_entries.erase(m_entries.begin() + *it);
        endRemoveRows();
    }
}

void TPaneModel::SetCaption(int row, const QString &caption)
{
    if (row < 0 || row >= Count() || m_entries[row].caption == caption)
        return;
    m_entries[row].caption = caption;
    emit dataChanged(index(row, 0), index(row, 0));
}

void TPaneModel::SetSubItem(int row, int sub, const QString &text)
{
    if (row < 0 || row >= Count() || sub < 0 || sub > 4)
        return;
    m_entries[row].sub[sub] = text;
    const int column = std::min(sub + 1, 4);
    emit dataChanged(index(row, 0), index(row, column));
}

void TPaneModel::Sort(int column)
{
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
