#include "fileops/TAskCopyFrm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

TAskCopyFrm::TAskCopyFrm(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AskCopyFrm"));
    setWindowTitle(QStringLiteral("Копирование..."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 6, 4, 3);
    layout->setSpacing(3);
    // The box follows its question: a long path is shown whole, not cut at a fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText); // the question carries file names
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Label1);
    Bevel1 = new QFrame;
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Bevel1);

    struct Btn
    {
        QPushButton *&field;
        const char *name;
        const char *caption;
        int result;
    };
    const Btn buttons[] = {{Btn1, "Btn1", "Заменить", mrOk},
                           {Btn2, "Btn2", "Заменить все", mrAll},
                           {Btn3, "Btn3", "Пропустить", mrNo},
                           {Btn5, "Btn5", "Пропустить все", mrNoToAll},
                           {Btn4, "Btn4", "Отменить копирование", mrCancel}};
    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    row->addStretch();
    layout->addLayout(row);
    // Made last button first, so the focus chain runs back from "Отменить копирование", where the
    // focus starts.
    for (auto it = std::rbegin(buttons); it != std::rend(buttons); ++it) {
        const Btn &b = *it;
        b.field = new QPushButton(QString::fromUtf8(b.caption), this);
        b.field->setObjectName(QString::fromLatin1(b.name));
        b.field->setAutoDefault(false);
        row->insertWidget(0, b.field);
        const int result = b.result;
        connect(b.field, &QPushButton::clicked, this, [this, result] { done(result); });
    }
}

void TAskCopyFrm::reject()
{
    done(mrCancel);
}

void TAskCopyFrm::FitToText()
{
    // As wide as the question's longest line (or the buttons), within the screen; the label
    // breaks at spaces where the screen is too narrow.
    const QFontMetrics metrics(Label1->font());
    int widest = 0;
    for (const QString &line : Label1->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
    const QScreen *where = screen();
    const int room = where ? where->availableGeometry().width() * 9 / 10 : 1200;
    Label1->setMinimumWidth(std::min(widest, room));
    adjustSize();
}

void TAskCopyFrm::showEvent(QShowEvent *event)
{
    FitToText();
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    Btn4->setFocus(Qt::TabFocusReason);
}
