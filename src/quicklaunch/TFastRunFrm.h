#pragma once

#include <QWidget>

/// The quick-launch editor window.
class TFastRunFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TFastRunFrm(QWidget *parent = nullptr);
};
