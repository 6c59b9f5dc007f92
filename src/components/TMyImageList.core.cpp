/*
 * Keeps an ordered list of pictures whose transparency can be switched on and off. An item gets
 * its pixels either at once from SetPicture or on the first Picture() call after SetIcon, and each
 * setter drops the other's source.
 */
#include "components/TMyImageList.h"

#include <QBitmap>

const QPixmap &TMyImageListItem::Picture() const
{
    // The rendered pixmap is cached, so the icon is drawn at 16 by 16 once until it is replaced.
    if (m_icon && m_picture.isNull())
        m_picture = m_icon->pixmap(16, 16);
    return m_picture;
}

void TMyImageListItem::SetIcon(const QIcon &icon)
{
    m_icon = icon;
    m_original = m_picture = QPixmap();
    m_transparentColor = QColor();
}

void TMyImageListItem::SetPicture(const QPixmap &picture)
{
    m_icon.reset();
    m_original = picture;
    m_picture = picture;
    // The bottom left pixel names the transparent colour: for a 16 by 16 picture that is (0, 15).
    if (!picture.isNull() && !picture.hasAlphaChannel() && picture.width() > 0)
        m_transparentColor = picture.toImage().pixelColor(0, picture.height() - 1);
    ApplyTransparency();
}

void TMyImageListItem::SetTransparent(bool value)
{
    if (m_picture.isNull() || value == m_transparent)
        return;
    m_transparent = value;
    ApplyTransparency();
}

void TMyImageListItem::ApplyTransparency()
{
    // Starting from the untouched original brings masked pixels back when transparency is switched
    // off.
    m_picture = m_original;
    if (m_transparent && !m_picture.isNull() && m_transparentColor.isValid())
        m_picture.setMask(m_picture.createMaskFromColor(m_transparentColor));
}

void TMyImageListItem::Assign(const TMyImageListItem &other)
{
    Caption = other.Caption;
    m_original = other.m_original;
    m_picture = other.m_picture;
    m_transparent = other.m_transparent;
    m_transparentColor = other.m_transparentColor;
    m_icon = other.m_icon;
}

TMyImageListItem *TMyImageListItems::Add()
{
    m_items.push_back(std::make_unique<TMyImageListItem>());
    return m_items.back().get();
}

void TMyImageListItems::Assign(const TMyImageListItems &other)
{
    if (&other == this)
        return;
    m_items.clear();
    for (const auto &item : other.m_items)
        Add()->Assign(*item);
}

TMyImageList::TMyImageList(QObject *owner, const QString &name)
    : QObject(owner)
{
    setObjectName(name);
}
