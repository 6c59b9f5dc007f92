#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TOptions;

/// The settings window: it shows and edits the program's options.
class TSetUpForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetUpForm(TOptions &options, QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    /// Reads the three options from Tavrix.ini and shows them in the check boxes.
    void FormCreate();
    void CheckBox3Click();

private:
    TOptions &m_options;
};
