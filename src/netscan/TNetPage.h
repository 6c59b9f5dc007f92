#pragma once

#include <QObject>

class QWidget;

/// The network scan page, the left half's third page (NetTab).
class TNetPage : public QObject
{
    Q_OBJECT
public:
    TNetPage(QWidget *page, QObject *parent = nullptr);
    QWidget *Page() const { return m_page; }

private:
    QWidget *m_page;
};
