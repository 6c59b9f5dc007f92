#pragma once

#include <QObject>

class QWidget;

/// The quick viewer, the right half's second page (ViewTab).
class TViewerPage : public QObject
{
    Q_OBJECT
public:
    TViewerPage(QWidget *page, QObject *parent = nullptr);
    QWidget *Page() const { return m_page; }

private:
    QWidget *m_page;
};
