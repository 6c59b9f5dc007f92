/*
 * Builds the window's two page stacks and fills a page with controls only when it is first asked
 * for. Builders are stored by half and page index; Show and Page both go through BuiltPage, which
 * runs a waiting builder and then returns the page widget. Left and Right only read the current
 * index and build nothing.
 */
#include "app/THalves.h"

#include <QStackedWidget>

#include <utility>

namespace {

QStackedWidget *PageControl(QWidget *window, const QString &name, const QStringList &pages)
{
    auto *pc = new QStackedWidget(window);
    pc->setObjectName(name);
    for (const QString &pageName : pages) {
        auto *page = new QWidget;
        page->setObjectName(pageName);
        // The stack takes ownership of the page here. The first page added becomes current by
        // itself, without its builder being run.
        pc->addWidget(page);
    }
    return pc;
}

} // namespace

// The stack order is the enums' order: a page's enum value is its index.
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
    // Built before the switch, so the page does not come up empty.
    Page(page);
    m_left->setCurrentIndex(static_cast<int>(page));
}

void THalves::Show(TRightPage page)
{
    Page(page);
    m_right->setCurrentIndex(static_cast<int>(page));
}

void THalves::SetBuilder(TLeftPage page, std::function<void(QWidget *)> build)
{
    // Replaces a builder that has not run yet. One set after the page was asked for waits for the
    // next Show or Page.
    m_build[0][static_cast<int>(page)] = std::move(build);
}

void THalves::SetBuilder(TRightPage page, std::function<void(QWidget *)> build)
{
    m_build[1][static_cast<int>(page)] = std::move(build);
}

QWidget *THalves::BuiltPage(QStackedWidget *pc, int side, int index)
{
    QWidget *page = pc->widget(index);
    // Taken before it runs: a builder that asks for its own page gets it as it is.
    if (std::function<void(QWidget *)> build = std::exchange(m_build[side][index], nullptr))
        build(page);
    return page;
}

QWidget *THalves::Page(TLeftPage page)
{
    return BuiltPage(m_left, 0, static_cast<int>(page));
}

QWidget *THalves::Page(TRightPage page)
{
    return BuiltPage(m_right, 1, static_cast<int>(page));
}
