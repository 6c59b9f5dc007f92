#pragma once

#include "panes/TPaneEntry.h"

#include <QAbstractTableModel>

#include <vector>

class TShellIconList;

/// The entries of one pane for its list view: no widget item per entry, so large folders list
/// and sort quickly.
class TPaneModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TPaneModel(TShellIconList &icons, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void SetEntries(std::vector<TPaneEntry> entries);
    const std::vector<TPaneEntry> &Entries() const { return m_entries; }
    const TPaneEntry &Entry(int row) const { return m_entries.at(row); }
    int Count() const { return static_cast<int>(m_entries.size()); }
    void Clear() { SetEntries({}); }
    /// Removes the rows given (any order, in one pass); the rest keep their order, and the
    /// selection and focus of the rest stay on their entries.
    void RemoveRows(std::vector<int> rows);
    void SetCaption(int row, const QString &caption);
    /// Sets the read-only, hidden, system and archive bits of an entry (its directory bit
    /// stays).
    void SetAttributes(int row, unsigned attrs);
    /// Shows \a bytes as the size of the folder at \a row.
    void SetFolderSize(int row, std::int64_t bytes);
    /// Sorts by \a column; selection and focus follow their entries.
    void Sort(int column);

signals:
    /// The in-place edit ended with \a text; the handler decides what the caption becomes.
    void Edited(int row, QString &text);

private:
    TShellIconList &m_icons;
    std::vector<TPaneEntry> m_entries;
};
