#pragma once

#include <QDialog>

/// The overwrite prompt of the program's own copy.
class TAskCopyFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TAskCopyFrm(QWidget *parent = nullptr);
};
