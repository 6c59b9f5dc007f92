#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

/// One record of a TMyList: a caption, sub-item strings and a number for the record's user.
class TMyListItem
{
public:
    QString Caption;
    QStringList Subitems;
    /// Never stored in the file; the selection snapshot keeps a list index in it.
    int imageIndex = 0;

    /// Takes the caption and the sub-items of \a source; imageIndex stays. nullptr changes nothing.
    void Assign(const TMyListItem *source);
};

/// The ordered records of a TMyList, with the record list file format (fields ended by char 5).
class TMyListItems
{
public:
    TMyListItem *Add();
    TMyListItem *operator[](int index) const { return m_items.at(index).get(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    void Delete(int index);
    void Clear() { m_items.clear(); }
    void Assign(const TMyListItems &other);

    /// Does nothing for an empty list or a missing folder; throws ETavrixError on a failed write.
    /// \a ownerOnly writes the file 0600, for records others must not read.
    void SaveToFile(const QString &fileName, bool ownerOnly = false) const;
    /// Replaces the records by the file's lines; throws ETavrixError when it cannot be read.
    void LoadFromFile(const QString &fileName);

    /// One line of the file, without its line end.
    static QString RecordLine(const TMyListItem &item);
    /// Appends the record that \a line describes.
    void AddFromLine(const QString &line);

private:
    std::vector<std::unique_ptr<TMyListItem>> m_items;
};

/// A named record list component owning its TMyListItems.
class TMyList : public QObject
{
    Q_OBJECT
public:
    explicit TMyList(QObject *owner = nullptr, const QString &name = QString());
    TMyListItems &Items() { return m_items; }
    const TMyListItems &Items() const { return m_items; }
    void SetItems(const TMyListItems &items) { m_items.Assign(items); }
    int Count() const { return m_items.Count(); }

private:
    TMyListItems m_items;
};
