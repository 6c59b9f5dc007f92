#include "netscan/TNetPage.h"

#include <QWidget>

TNetPage::TNetPage(QWidget *page, QObject *parent)
    : QObject(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("TNetPage"));
}
