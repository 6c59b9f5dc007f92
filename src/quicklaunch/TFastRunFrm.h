#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolButton;
class QFrame;
class TFastRunBar;

/// The quick-launch editor "Быстрый запуск": adds and removes entries of the bar. Each change
/// takes effect at once on the bar and in FastRun.lst; the window has no OK or Cancel.
class TFastRunFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TFastRunFrm(QWidget *parent = nullptr);

    /// The bar whose entries the window edits; set before it is shown.
    void SetBar(TFastRunBar *bar) { m_bar = bar; }

    QListWidget *ListBox1 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QFrame *Shape1 = nullptr;
    QLabel *icon = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    /// The icon source the next added entry gets; kept for the whole run.
    QString IconSource() const { return m_iconSource; }

    void FormShow();
    void ListBox1Click();
    void SpeedButton3Click();
    void iconClick();
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// The chooser; false when it was cancelled or gave no existing file or folder (then said).
    bool ChooseExisting(QString &path);
    void ShowIcon(const QString &path);
    void SaveList();

    TFastRunBar *m_bar = nullptr;
    QString m_iconSource;
};
