#include "search/TSearchPage.h"

#include <QWidget>

TSearchPage::TSearchPage(QWidget *page, QObject *parent)
    : QObject(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("TSearchPage"));
}
