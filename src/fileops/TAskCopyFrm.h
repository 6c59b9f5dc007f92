#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

/// The overwrite prompt of the program's own copy. Its answer is its modal result:
/// 1 replace, 8 replace all, 7 skip, 9 skip all, 2 stop the copy (also the close box and Escape).
/// The box takes the size of its question.
class TAskCopyFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TAskCopyFrm(QWidget *parent = nullptr);

    enum Answer { mrOk = 1, mrCancel = 2, mrNo = 7, mrAll = 8, mrNoToAll = 9 };

    QLabel *Label1 = nullptr;
    QFrame *Bevel1 = nullptr;
    QPushButton *Btn1 = nullptr, *Btn2 = nullptr, *Btn3 = nullptr, *Btn5 = nullptr, *Btn4 = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FitToText();
};
