#include "fileops/TAskCopyFrm.h"

TAskCopyFrm::TAskCopyFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AskCopyFrm"));
    setWindowTitle(QStringLiteral("Копирование..."));
}
