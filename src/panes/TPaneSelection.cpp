#include "panes/TPaneSelection.h"

#include "components/TMyList.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"

TPaneSelection::TPaneSelection(TPane &pane, std::vector<TRow> rows)
    : m_pane(&pane)
    , m_folder(pane.Folder())
    , m_rows(std::move(rows))
{}

TPaneSelection TPaneSelection::Of(TPane &pane)
{
    std::vector<TRow> rows;
    for (const int index : pane.Selection())
        rows.push_back({index, pane.LV()->Caption(index)});
    return TPaneSelection(pane, std::move(rows));
}

bool TPaneSelection::IsParent(const TRow &row) const
{
    const TPaneModel &model = *m_pane->Model();
    return row.index >= 0 && row.index < model.Count() && model.Entry(row.index).IsParent();
}

QStringList TPaneSelection::Names() const
{
    QStringList names;
    for (const TRow &row : m_rows)
        if (row.index >= 0 && row.index < m_pane->Model()->Count() && !IsParent(row))
            names.append(row.name);
    return names;
}

QStringList TPaneSelection::Paths() const
{
    QStringList paths = Names();
    for (QString &path : paths)
        path.prepend(m_folder);
    return paths;
}

std::optional<TPaneSelection> FocusedSelection(TPane &left, TPane &right, TMyList &SelList)
{
    if (left.LV()->SelCount() == 0 && right.LV()->SelCount() == 0)
        return std::nullopt;
    SelList.Items().Clear();
    for (TPane *pane : {&left, &right}) {
        if (!pane->LV()->hasFocus() || pane->LV()->SelCount() == 0)
            continue;
        TPaneSelection selection = TPaneSelection::Of(*pane);
        for (const TPaneSelection::TRow &row : selection.Rows()) {
            TMyListItem *record = SelList.Items().Add();
            record->Caption = row.name;
            record->imageIndex = row.index;
        }
        return selection;
    }
    return std::nullopt;
}

bool GetSelFN(TPane &left, TPane &right, TMyList &SelList, TPane *&List, QString &Names)
{
    if (left.LV()->SelCount() == 0 && right.LV()->SelCount() == 0)
        return false;
    Names.clear();
    const std::optional<TPaneSelection> selection = FocusedSelection(left, right, SelList);
    if (!selection)
        return false;
    for (const TPaneSelection::TRow &row : selection->Rows())
        Names += row.name + QLatin1Char('\r');
    List = &selection->Pane();
    return true;
}
