#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;
class TFolderTree;

/// The folder picker's window: a folder tree, "Создать папку", OK and Cancel. exec() answers 1
/// on OK and 2 otherwise. Made for one choice and destroyed after it.
class TOFFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TOFFrm(QWidget *parent = nullptr, bool withFiles = false);

    QLabel *Label1 = nullptr;
    TFolderTree *ShellTreeView1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    /// The folder selected when the window is shown.
    QString StartFolder;

    void FormShow();
    void ShellTreeView1Change();
    void SpeedButton1Click();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};
