#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPixmap>

#include <memory>
#include <optional>
#include <vector>

/// A named picture of a TMyImageList.
class TMyImageListItem
{
public:
    QString Caption;

    const QPixmap &Picture() const;
    /// Copies the picture; a picture with an alpha channel brings its own transparency.
    void SetPicture(const QPixmap &picture);
    /// A picture decoded when it is first drawn (a theme's icon): the list costs nothing until
    /// a control shows it.
    void SetIcon(const QIcon &icon);
    QIcon Icon() const { return m_icon ? *m_icon : QIcon(m_picture); }

    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);

    void Assign(const TMyImageListItem &other);

private:
    void ApplyTransparency();

    mutable QPixmap m_picture;
    QPixmap m_original;
    std::optional<QIcon> m_icon;
    bool m_transparent = false;
    QColor m_transparentColor;
};

/// The items of a TMyImageList, in order.
class TMyImageListItems
{
public:
    TMyImageListItem *Add();
    TMyImageListItem *operator[](int index) const { return m_items.at(index).get(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    void Assign(const TMyImageListItems &other);

private:
    std::vector<std::unique_ptr<TMyImageListItem>> m_items;
};

/// A named component holding a list of pictures (the "[..]" arrow and the drive pictures).
class TMyImageList : public QObject
{
    Q_OBJECT
public:
    explicit TMyImageList(QObject *owner = nullptr, const QString &name = QString());
    TMyImageListItems &Items() { return m_items; }
    const TMyImageListItems &Items() const { return m_items; }
    void SetItems(const TMyImageListItems &items) { m_items.Assign(items); }
    int Count() const { return m_items.Count(); }

private:
    TMyImageListItems m_items;
};
