/*
 * Holds records of a caption and sub-items and turns them into text lines and back. Saving passes
 * each record through RecordLine, and loading passes each line through AddFromLine, so the two
 * must agree on the field end.
 */
#include "components/TMyList.h"
#include "platform/TextFile.h"

#include <QFileInfo>

namespace {
const QChar kFieldEnd(5);
}

void TMyListItem::Assign(const TMyListItem *source)
{
    if (!source)
        return;
    Caption = source->Caption;
    Subitems = source->Subitems;
}

TMyListItem *TMyListItems::Add()
{
    m_items.push_back(std::make_unique<TMyListItem>());
    return m_items.back().get();
}

void TMyListItems::Delete(int index)
{
    // The index is not checked: it must be from 0 to Count() - 1.
    m_items.erase(m_items.begin() + index);
}

void TMyListItems::Assign(const TMyListItems &other)
{
    // Clearing first would empty the source too when a list is assigned to itself.
    if (&other == this)
        return;
    m_items.clear();
    for (const auto &item : other.m_items) {
        TMyListItem *copy = Add();
        copy->Assign(item.get());
        // TMyListItem::Assign leaves imageIndex alone, so a copy of the whole list carries it over
        // here.
        copy->imageIndex = item->imageIndex;
    }
}

QString TMyListItems::RecordLine(const TMyListItem &item)
{
    // Each field is ended, not separated: caption "a" with sub-items "b" and "" gives a, 5, b, 5,
    // 5, which keeps the empty last one.
    QString line = item.Caption + kFieldEnd;
    for (const QString &sub : item.Subitems)
        line += sub + kFieldEnd;
    return line;
}

void TMyListItems::AddFromLine(const QString &line)
{
    TMyListItem *item = Add();
    bool hasCaption = false;
    QString field;
    for (const QChar c : line) {
        if (c != kFieldEnd) {
            field += c;
            continue;
        }
        if (!hasCaption) {
            item->Caption = field;
            hasCaption = true;
        } else {
            item->Subitems.append(field);
        }
        field.clear();
    }
    // Text after the last field end is not a field: the writer never leaves any.
}

void TMyListItems::SaveToFile(const QString &fileName, bool ownerOnly) const
{
    if (m_items.empty())
        return;
    if (!QFileInfo(QFileInfo(fileName).absolutePath()).isDir())
        return;
    QStringList lines;
    lines.reserve(Count());
    for (const auto &item : m_items)
        lines.append(RecordLine(*item));
    WriteFileAtomically(fileName, TextLinesBytes(lines), ownerOnly);
}

void TMyListItems::LoadFromFile(const QString &fileName)
{
    // Reading comes before clearing, so a read that throws leaves the old records in place.
    const QStringList lines = ReadTextLines(fileName);
    m_items.clear();
    for (const QString &line : lines)
        AddFromLine(line);
}

TMyList::TMyList(QObject *owner, const QString &name)
    : QObject(owner)
{
    setObjectName(name);
}
