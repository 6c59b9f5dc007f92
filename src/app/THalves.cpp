#include "app/THalves.h"

#include <QTabBar>
#include <QTabWidget>

namespace {

QTabWidget *PageControl(QWidget *window, const QString &name, const QStringList &pages)
{
    auto *pc = new QTabWidget(window);
    pc->setObjectName(name);
    pc->tabBar()->hide();
    pc->setDocumentMode(true);
    for (const QString &pageName : pages) {
        auto *page = new QWidget;
        page->setObjectName(pageName);
        pc->addTab(page, pageName);
    }
    return pc;
}

} // namespace

// The tab order is the enums' order: a page's enum value is its index.
THalves::THalves(QWidget *window)
    : QObject(window)
    , m_left(PageControl(
          window,
          QStringLiteral("LeftPC"),
          {QStringLiteral("FileTab"), QStringLiteral("SFTab"), QStringLiteral("NetTab")}))
    , m_right(PageControl(
          window,
          QStringLiteral("RightPC"),
          {QStringLiteral("FilesTab"), QStringLiteral("ViewTab"), QStringLiteral("ftptab")}))
{
    setObjectName(QStringLiteral("Halves"));
}

TLeftPage THalves::Left() const
{
    return static_cast<TLeftPage>(m_left->currentIndex());
}

TRightPage THalves::Right() const
{
    return static_cast<TRightPage>(m_right->currentIndex());
}

void THalves::Show(TLeftPage page)
{
    m_left->setCurrentIndex(static_cast<int>(page));
}

void THalves::Show(TRightPage page)
{
    m_right->setCurrentIndex(static_cast<int>(page));
}

QWidget *THalves::Page(TLeftPage page) const
{
    return m_left->widget(static_cast<int>(page));
}

QWidget *THalves::Page(TRightPage page) const
{
    return m_right->widget(static_cast<int>(page));
}
