#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QFrame;
class QLabel;
class QToolButton;
class TFolderJob;

/// The attribute window: four boxes for one entry's attributes. exec() answers 1 when they were
/// written, 2 otherwise. A share's change runs as a job while the window waits, its buttons
/// still; the close box stops it.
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
    /// After an answer of 1: the entry's bits as the folder system now holds them.
    unsigned WrittenAttrs = 0;

    void SpeedButton1Click();
    void SpeedButton2Click();

    /// The close box answers 2, as "Отмена" does.
    void reject() override;

private:
    void SetBusy(bool busy);
    /// The change being written to a share, while the window waits for it.
    QPointer<TFolderJob> m_job;
};
