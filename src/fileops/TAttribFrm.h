#pragma once

#include <QDialog>

/// The attribute window: four boxes for one entry's attributes.
class TAttribFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TAttribFrm(QWidget *parent = nullptr);
};
