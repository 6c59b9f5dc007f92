/*
 * Declares the table model that owns the entries of the current listing and the icons their
 * ImageIndex selects; the page reads entries back by row to act on them.
 */
#pragma once

#include "ftp/FtpListing.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include <vector>

/// The entries of the FTP list for FTPLV: columns "Name" and "Size", pictures of ImageList1.
class TFtpListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TFtpListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetEntries(std::vector<TFtpEntry> entries);
    void Clear() { SetEntries({}); }
    const std::vector<TFtpEntry> &Entries() const { return m_entries; }
    // Throws std::out_of_range for a row outside the listing. The reference dies with the next
    // SetEntries or Clear, so copy the entry before work that may list again.
    const TFtpEntry &Entry(int row) const { return m_entries.at(row); }
    int Count() const { return static_cast<int>(m_entries.size()); }
    void SetImages(QList<QIcon> images) { m_images = std::move(images); }

private:
    std::vector<TFtpEntry> m_entries;
    QList<QIcon> m_images;
};
