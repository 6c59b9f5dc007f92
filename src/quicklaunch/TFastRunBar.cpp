#include "quicklaunch/TFastRunBar.h"
#include "platform/Guard.h"

#include <QAction>
#include <QFrame>
#include <QMenu>

TFastRunBar::TFastRunBar(QFrame *panel, QWidget *window)
    : QObject(window)
    , Panel3(panel)
{
    setObjectName(QStringLiteral("FastRunBar"));
    PopupMenu3 = new QMenu(window);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    N27 = PopupMenu3->addAction(QStringLiteral("Настройка быстрого запуска"));
    N27->setObjectName(QStringLiteral("N27"));
    GuardedConnect(N27, &QAction::triggered, this, [this] { emit EditorRequested(); });
    Panel3->setContextMenuPolicy(Qt::CustomContextMenu);
    GuardedConnect(Panel3, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &pos) { PopupMenu3->popup(Panel3->mapToGlobal(pos)); });
}
