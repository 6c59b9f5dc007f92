#include "viewer/TViewerPage.h"

#include <QWidget>

TViewerPage::TViewerPage(QWidget *page, QObject *parent)
    : QObject(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("TViewerPage"));
}
