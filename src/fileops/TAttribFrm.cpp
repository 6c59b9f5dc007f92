#include "fileops/TAttribFrm.h"

TAttribFrm::TAttribFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AttribFrm"));
    setWindowTitle(QStringLiteral("Аттрибуты"));
}
