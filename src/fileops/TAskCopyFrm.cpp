#include "fileops/TAskCopyFrm.h"
#include "components/TAnchorPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

TAskCopyFrm::TAskCopyFrm(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AskCopyFrm"));
    setWindowTitle(QStringLiteral("Копирование..."));
    setFixedSize(441, 87);
    auto *root = new TAnchorPanel(this, QStringLiteral("AskCopyPanel"), QSize(441, 87));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);

    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText); // the question carries file names
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    root->Place(Label1, QRect(4, 6, 433, 45));
    Bevel1 = new QFrame;
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    root->Place(Bevel1, QRect(0, 54, 441, 2), akLeft | akTop | akRight);

    struct Btn
    {
        QPushButton *&field;
        const char *name;
        const char *caption;
        QRect rect;
        int result;
    };
    const Btn buttons[] = {
        {Btn1, "Btn1", "Заменить", QRect(5, 59, 82, 25), mrOk},
        {Btn2, "Btn2", "Заменить все", QRect(90, 59, 108, 25), mrAll},
        {Btn3, "Btn3", "Пропустить", QRect(201, 59, 89, 25), mrNo},
        {Btn4, "Btn4", "Отменить копирование", QRect(292, 59, 147, 25), mrCancel}};
    // Created in tab order, last button first, so the focus starts on "Отменить копирование".
    for (auto it = std::rbegin(buttons); it != std::rend(buttons); ++it) {
        const Btn &b = *it;
        b.field = new QPushButton(QString::fromUtf8(b.caption));
        b.field->setObjectName(QString::fromLatin1(b.name));
        root->Place(b.field, b.rect, akRight | akBottom);
        const int result = b.result;
        connect(b.field, &QPushButton::clicked, this, [this, result] { done(result); });
    }
}

void TAskCopyFrm::reject()
{
    done(mrCancel);
}

void TAskCopyFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    Btn4->setFocus(Qt::TabFocusReason);
}
