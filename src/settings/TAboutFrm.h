#pragma once

#include <QDialog>

class QLabel;
class QMovie;

/// The about window: two animated pictures on grey, made for one showing.
class TAboutFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget *parent = nullptr);

    QLabel *RXGIFImage1 = nullptr, *RXGIFImage2 = nullptr;
    QMovie *Movie1 = nullptr, *Movie2 = nullptr;

    /// Starts both animations, the second at its second frame.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
};

/// "О программе": a new about window, modal, centred on \a parent, destroyed when it closes.
void ShowAbout(QWidget *parent);
