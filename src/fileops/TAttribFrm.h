#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QToolButton;

/// The attribute window: four boxes for one entry's attributes. exec() answers 1 when they were
/// written, 2 otherwise.
class TAttribFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TAttribFrm(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr,
              *CheckBox4 = nullptr;
    QFrame *Bevel1 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
    /// The full path of the entry being edited.
    QString TargetPath;

    void SpeedButton1Click();
    void SpeedButton2Click();

    /// The close box answers 2, as "Отмена" does.
    void reject() override;
};
