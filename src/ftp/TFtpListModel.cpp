/*
 * Presents a vector of FTP entries to a Qt view as a flat two-column table: the view asks for
 * counts and cells by role, and a new listing replaces the old one as a whole inside a model
 * reset, so indexes and selection from the previous listing end with it.
 */
#include "ftp/TFtpListModel.h"

TFtpListModel::TFtpListModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

int TFtpListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

int TFtpListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TFtpListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TFtpEntry &e = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? e.Caption : e.Size;
    case Qt::DecorationRole:
        // An ImageIndex outside the picture list, for instance before SetImages was called, gives
        // no icon instead of a read past the end.
        if (index.column() == 0 && e.ImageIndex >= 0 && e.ImageIndex < m_images.size())
            return m_images.at(e.ImageIndex);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TFtpListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Size");
    if (role == Qt::TextAlignmentRole && section == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void TFtpListModel::SetEntries(std::vector<TFtpEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}
