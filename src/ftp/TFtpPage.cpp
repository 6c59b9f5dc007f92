#include "ftp/TFtpPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

TFtpPage::TFtpPage(QWidget *page, QObject *parent)
    : QObject(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("TFtpPage"));
    auto *layout = new QVBoxLayout(page);
    FtpUN = new QComboBox(page);
    FtpUN->setObjectName(QStringLiteral("FtpUN"));
    FtpUN->setEditable(true);
    ftpPWD = new QComboBox(page);
    ftpPWD->setObjectName(QStringLiteral("ftpPWD"));
    ftpPWD->setEditable(true);
    ftpPWD->lineEdit()->setEchoMode(QLineEdit::Password);
    ftpport = new QLineEdit(page);
    ftpport->setObjectName(QStringLiteral("ftpport"));
    ftpdir = new QLineEdit(page);
    ftpdir->setObjectName(QStringLiteral("ftpdir"));
    for (QWidget *w : {static_cast<QWidget *>(FtpUN), static_cast<QWidget *>(ftpPWD),
                       static_cast<QWidget *>(ftpport), static_cast<QWidget *>(ftpdir)})
        layout->addWidget(w);
    layout->addStretch(1);
}

void TFtpPage::SetDefaults(const QString &anonymousPassword)
{
    FtpUN->clear();
    FtpUN->addItem(QStringLiteral("anonymous"));
    ftpPWD->clear();
    ftpPWD->addItem(anonymousPassword);
    ftpport->setText(QStringLiteral("21"));
    ftpdir->setText(QStringLiteral("/"));
}
