#include "search/TSearchModel.h"

#include <QFile>

bool TSearchResult::PathIsText() const
{
    return QFile::encodeName(Path()) == NativePath();
}

TSearchModel::TSearchModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

int TSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TSearchModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TSearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const TSearchResult &r = m_rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case 0:
            return r.caption;
        case 1:
            return r.sizeText;
        case 2:
            return r.folder;
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TSearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("Имя");
    case 1:
        return QStringLiteral("Размер");
    case 2:
        return QStringLiteral("Путь");
    }
    return {};
}

const TSearchResult &TSearchModel::Result(int row) const
{
    const std::size_t r = std::size_t(row);
    return r < m_rows.size() ? m_rows[r] : m_pending.at(r - m_rows.size());
}

void TSearchModel::Append(TSearchResult result)
{
    m_pending.push_back(std::move(result));
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    // One insertion per burst: a row inserted at a time would cost the view more than the search.
    QMetaObject::invokeMethod(this, &TSearchModel::Flush, Qt::QueuedConnection);
}

void TSearchModel::Flush()
{
    m_flushQueued = false;
    if (m_pending.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(m_pending.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_pending.begin()),
                  std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    endInsertRows();
}

void TSearchModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    endResetModel();
}

void TSearchModel::RemoveRow(int row)
{
    Flush();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void TSearchModel::Rename(int row, const QString &caption, const QByteArray &nativeName)
{
    Flush();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_rows[row].caption = caption;
    m_rows[row].nativeName = nativeName;
    emit dataChanged(index(row, 0), index(row, 0));
}
