#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TMyList;
class TPane;

/// What a file command acts on: a pane, the folder it listed and the rows selected in it when
/// the command began, each by its list index and entry name.
class TPaneSelection
{
public:
    struct TRow
    {
        int index;
        QString name;
    };

    TPaneSelection(TPane &pane, std::vector<TRow> rows);
    /// The rows selected in \a pane now, in list order.
    static TPaneSelection Of(TPane &pane);

    TPane &Pane() const { return *m_pane; }
    /// The folder the pane listed when the selection was taken, ending in "/".
    const QString &Folder() const { return m_folder; }
    const std::vector<TRow> &Rows() const { return m_rows; }
    /// Whether \a row is the parent entry as the pane lists now; a row the list no longer has
    /// is none.
    bool IsParent(const TRow &row) const;
    /// The names of the rows that the pane still lists, the parent entry left out: it names
    /// the folder above, no entry of this one.
    QStringList Names() const;
    /// Names() as full paths in Folder().
    QStringList Paths() const;

private:
    TPane *m_pane;
    QString m_folder;
    std::vector<TRow> m_rows;
};

/// The selection of the focused one of two panes, also written into \a SelList (caption =
/// entry name, imageIndex = list index). None when neither list has a selection (SelList is
/// kept), or the one with a selection does not have the focus (SelList is emptied).
std::optional<TPaneSelection> FocusedSelection(TPane &left, TPane &right, TMyList &SelList);
/// FocusedSelection with the names each followed by a carriage return in \a Names and the
/// pane in \a List; false when there is no selection.
bool GetSelFN(TPane &left, TPane &right, TMyList &SelList, TPane *&List, QString &Names);
