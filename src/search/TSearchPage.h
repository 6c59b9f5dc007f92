#pragma once

#include <QObject>

class QWidget;

/// The search page, the left half's second page (SFTab).
class TSearchPage : public QObject
{
    Q_OBJECT
public:
    TSearchPage(QWidget *page, QObject *parent = nullptr);
    QWidget *Page() const { return m_page; }
    /// Whether a result is selected; the page has no results yet.
    bool HasSelectedResult() const { return false; }

private:
    QWidget *m_page;
};
