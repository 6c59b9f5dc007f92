/*
 * Shows a tree of folders and files in a fixed modal window and repeats the selected item's path
 * in a label above it. Every change of the current item runs TVClick(), which reads the path back
 * from the tree, so the label holds no state of its own. The selection can still be read after the
 * dialog closes, as long as the object lives.
 */
#include "components/TOpenDlgFrm.h"
#include "components/TFolderTree.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

TOpenDlgFrm::TOpenDlgFrm(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("OpenDlgFrm"));
    setWindowTitle(QStringLiteral("OpenDlgFrm"));
    setModal(true);
    setFixedSize(316, 319);
    move(472, 200);

    Label1 = new QLabel(QStringLiteral("Choozed"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(4, 3, 308, 15);

    TV = new TFolderTree(this, true);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setGeometry(3, 20, 310, 267);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("ОК"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(136, 290, 85, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(227, 290, 85, 25);
    setTabOrder(TV, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    // The codes 1 and 2 are the dialog's whole answer; closing does not touch the selection.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    // The keyboard moves the selection too, so the label follows every change of it.
    GuardedConnect(TV, &QTreeWidget::currentItemChanged, this, [this] { TVClick(); });
    // Sets the label for the initial selection, which the signal connected just above has not
    // reported.
    TVClick();
}

QString TOpenDlgFrm::SelectedPath() const
{
    return TV->SelectedPath();
}

void TOpenDlgFrm::TVClick()
{
    Label1->setText(SelectedPath());
}

void TOpenDlgFrm::reject()
{
    // Makes Esc answer 2 like "Отмена", where QDialog's own reject() would answer 0.
    done(2);
}
