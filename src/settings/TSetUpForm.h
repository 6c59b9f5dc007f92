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

    /// Reads the three options from Tavrix.ini into \a options at start-up, before the window is
    /// built; "Системные иконки" on says once that listing will be slower.
    static void LoadOptions(TOptions &options);
    /// Shows the three options in the check boxes.
    void FormCreate();
    void CheckBox3Click();
    /// Shows the saved paths and the extension lists; the ticks show the options as they are.
    void FormShow();
    /// Deletes the selected saved path and selects the one now at its place, or the last.
    void SpeedButton1Click();
    /// Empties the saved paths after asking; asks nothing when there are none.
    void SpeedButton2Click();

    /// Shows the window modally with \a savedPaths; the dialog's result (the close box is
    /// Cancel).
    int Execute(const QStringList &savedPaths);
    /// After OK: the extension lists into the options, then the seven keys into Tavrix.ini in
    /// their order. Throws ETavrixError "Unable to write to <file>" when a write fails; keys
    /// written before stay.
    void Apply();
    /// The saved paths as the window's list shows them.
    QStringList SavedPaths() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TOptions &m_options;
    QStringList m_savedPaths;
};
