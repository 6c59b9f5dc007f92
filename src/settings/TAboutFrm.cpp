#include "settings/TAboutFrm.h"

#include <QLabel>
#include <QMovie>
#include <QPalette>

// The pictures are linked from the static window library, where nothing else refers to them.
static void InitAboutPictures()
{
    Q_INIT_RESOURCE(tavrix);
}

TAboutFrm::TAboutFrm(QWidget *parent) : QDialog(parent)
{
    InitAboutPictures();
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(262, 152);
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);

    auto picture = [this](const QString &name, const QString &file, QRect place, QMovie *&movie) {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        label->setGeometry(place);
        movie = new QMovie(file, QByteArray(), this);
        movie->setCacheMode(QMovie::CacheAll);
        label->setMovie(movie);
        return label;
    };
    RXGIFImage1 = picture(QStringLiteral("RXGIFImage1"), QStringLiteral(":/about/about1.gif"),
                          QRect(27, 7, 197, 64), Movie1);
    RXGIFImage2 = picture(QStringLiteral("RXGIFImage2"), QStringLiteral(":/about/about2.gif"),
                          QRect(-4, 85, 267, 67), Movie2);
}

void TAboutFrm::FormShow()
{
    Movie1->start();
    Movie2->start();
    Movie2->jumpToFrame(1);
}

void TAboutFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void ShowAbout(QWidget *parent)
{
    TAboutFrm about(parent);
    if (parent) {
        const QRect owner = parent->window()->frameGeometry();
        about.move(owner.center() - QPoint(about.width() / 2, about.height() / 2));
    }
    about.exec();
}
