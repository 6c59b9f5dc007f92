/*
 * Lays out a fixed-size modal folder picker and keeps its "Создать папку" button in step with the
 * tree's selection. Showing the window centres it and opens StartFolder, so the caller must set
 * that field before exec(). Creating a folder goes through a name query, mkdir, a refill of the
 * parent item and the selection of the new folder. The dialog only returns a code: the caller
 * reads the choice from the tree.
 */
#include "components/TOFFrm.h"
#include "components/TFolderTree.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <sys/stat.h>

TOFFrm::TOFFrm(QWidget *parent, bool withFiles)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("OFFrm"));
    setWindowTitle(QStringLiteral("OpenFolder"));
    setWindowIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    setModal(true);
    setFixedSize(269, 313);

    Label1 = new QLabel(QStringLiteral("Щелкни по нужной папке и нажми ОК"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(4, 4, 253, 28);

    ShellTreeView1 = new TFolderTree(this, withFiles);
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    ShellTreeView1->setGeometry(5, 32, 261, 248);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Создать папку"));
    SpeedButton1->setGeometry(7, 284, 95, 25);
    // Stays off until the first ShellTreeView1Change() has looked at the selection.
    SpeedButton1->setEnabled(false);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("ОК"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(111, 284, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(189, 284, 75, 25);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, ShellTreeView1);

    // The results are plain 1 and 2, so a caller must compare with 1: a cancelled dialog is not
    // zero.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    GuardedConnect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    GuardedConnect(ShellTreeView1, &QTreeWidget::currentItemChanged, this,
                   [this] { ShellTreeView1Change(); });
    // The signal comes only with a later change, so the button's first state is set by hand.
    ShellTreeView1Change();
}

void TOFFrm::reject()
{
    // Esc ends up here, and QDialog's own version would answer 0 instead of the 2 that "Отмена"
    // gives.
    done(2);
}

void TOFFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres on the screen without its panels: with 1920 by 1080 free from (0, 0), the centres
    // (959, 539) and (134, 156) put the corner at (825, 383).
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    Guard([this] { FormShow(); });
}

void TOFFrm::FormShow()
{
    // A start folder that is empty or gone leaves the tree's selection as it is.
    if (!StartFolder.isEmpty() && NativeIsDir(StartFolder))
        ShellTreeView1->SelectPath(StartFolder);
}

void TOFFrm::ShellTreeView1Change()
{
    const QTreeWidgetItem *item = ShellTreeView1->currentItem();
    // Both tests are needed: the first turns away files and virtual items, the second a folder
    // that has vanished since it was listed.
    SpeedButton1->setEnabled(ShellTreeView1->IsFolderItem(item) &&
                             NativeIsDir(ShellTreeView1->ItemPath(item)));
}

void TOFFrm::SpeedButton1Click()
{
    QTreeWidgetItem *item = ShellTreeView1->currentItem();
    const QString folder = ShellTreeView1->ItemPath(item);
    // Checked again, since the folder may have gone since the button was enabled.
    if (!ShellTreeView1->IsFolderItem(item) || !NativeIsDir(folder))
        return;
    QString name;
    if (!Dialogs().InputQuery(QStringLiteral("Введите наименование папки"), QString(), name))
        return;
    // A name with "/" would make a folder somewhere else, or nested ones.
    if (!IsPlainName(name))
        return;
    const QString created = WithSlash(folder) + name;
    // By the bytes: the chosen folder's name need not be UTF-8.
    if (::mkdir(NativeName(created).constData(), 0777) != 0)
        return;
    // The refill must come first, so that the tree lists the new folder before it is selected.
    ShellTreeView1->Refill(item);
    ShellTreeView1->SelectPath(created);
}
