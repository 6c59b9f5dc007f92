#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

/// One search result: the entry's name and folder for the screen and their own bytes for every
/// operation on the file.
struct TSearchResult
{
    QString caption;
    QByteArray nativeName;
    /// The folder as the finder reports it, ending in "/".
    QString folder;
    QByteArray nativeFolder;
    /// The "Размер" text: "%d KB", empty for a folder.
    QString sizeText;
    std::int64_t size = 0;
    bool isFolder = false;

    QString Path() const { return folder + caption; }
    QByteArray NativePath() const { return nativeFolder + nativeName; }
    /// False when the name's bytes do not survive the way through text (invalid UTF-8), so a
    /// command that takes a text path would act on another file.
    bool PathIsText() const;
};

/// The results of the search page for its list view: no widget item per result. Results added
/// in a burst reach the view together, once the window's thread is free again.
class TSearchModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TSearchModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Every result, also those not yet shown by the view.
    int Count() const { return int(m_rows.size() + m_pending.size()); }
    const TSearchResult &Result(int row) const;
    void Append(TSearchResult result);
    void Clear();
    void RemoveRow(int row);
    void Rename(int row, const QString &caption, const QByteArray &nativeName);
    /// Hands pending results to the view now.
    void Flush();

private:
    std::vector<TSearchResult> m_rows;
    std::vector<TSearchResult> m_pending;
    bool m_flushQueued = false;
};
