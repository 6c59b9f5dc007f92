#include "fileops/TAttribFrm.h"
#include "panes/PaneTexts.h"
#include "platform/Attributes.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"
#include "smb/SmbFolderReader.h"
#include "smb/TSmbClient.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

TAttribFrm::TAttribFrm(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AttribFrm"));
    setWindowTitle(QStringLiteral("Аттрибуты"));
    setModal(true);
    setFixedSize(181, 146);
    move(426, 218);

    auto label = [this](const QString &name, const QString &text, int x, int y) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Файл:"), 6, 8);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("None"), 41, 8);
    Label2->setTextFormat(Qt::PlainText); // the entry's name
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label2->setGeometry(41, 8, 138, 13);

    auto box = [this](const QString &name, const QString &text, int y) {
        auto *b = new QCheckBox(text, this);
        b->setObjectName(name);
        b->move(9, y);
        b->adjustSize();
        return b;
    };
    CheckBox1 = box(QStringLiteral("CheckBox1"), QStringLiteral("Только чтение"), 31);
    CheckBox4 = box(QStringLiteral("CheckBox4"), QStringLiteral("Архив"), 50);
    CheckBox2 = box(QStringLiteral("CheckBox2"), QStringLiteral("Скрытый"), 69);
    CheckBox3 = box(QStringLiteral("CheckBox3"), QStringLiteral("Системный"), 88);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 112, 181, 2);

    auto button = [this](const QString &name, const QString &text, int x) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setGeometry(x, 120, 77, 23);
        return b;
    };
    SpeedButton1 = button(QStringLiteral("SpeedButton1"), QStringLiteral("Применить"), 4);
    SpeedButton2 = button(QStringLiteral("SpeedButton2"), QStringLiteral("Отмена"), 100);
    GuardedConnect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    GuardedConnect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
}

void TAttribFrm::SpeedButton1Click()
{
    unsigned attrs = 0;
    if (CheckBox1->isChecked())
        attrs |= faReadOnly;
    if (CheckBox2->isChecked())
        attrs |= faHidden;
    if (CheckBox3->isChecked())
        attrs |= faSystem;
    if (CheckBox4->isChecked())
        attrs |= faArchive;
    if (IsSmbPath(TargetPath)) {
        const QString error =
            SmbCallAside([&](TSmbClient &smb) { smb.SetAttributes(TargetPath, attrs); });
        if (error.isEmpty()) {
            done(1);
            return;
        }
        // A share says why it refused; the user hears it.
        Dialogs().ErrorBox(error);
        done(2);
        return;
    }
    if (SetEntryAttributes(TargetPath, attrs)) {
        done(1);
        return;
    }
    Dialogs().MessageBox(QStringLiteral("Не удалось изменить атрибуты файла\r") +
                             DisplayName(TargetPath),
                         QStringLiteral("Tavrix"), Mb::Ok);
    done(2);
}

void TAttribFrm::SpeedButton2Click()
{
    done(2);
}

void TAttribFrm::reject()
{
    done(2);
}
