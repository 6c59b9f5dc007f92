#include "quicklaunch/TFastRunFrm.h"

TFastRunFrm::TFastRunFrm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FastRunFrm"));
    setWindowTitle(QStringLiteral("Быстрый запуск"));
}
