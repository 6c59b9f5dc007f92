#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TFolderTree;

/// The chooser of one file or folder under the computer item; the caller reads the selected
/// item's path after exec() answered 1 (2 when cancelled).
class TOpenDlgFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TOpenDlgFrm(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    TFolderTree *TV = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    /// The path of the tree's selected item; a virtual item gives its display name.
    QString SelectedPath() const;
    void TVClick();

    void reject() override;
};
