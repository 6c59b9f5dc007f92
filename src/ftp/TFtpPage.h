#pragma once

#include <QObject>

class QComboBox;
class QLineEdit;
class QWidget;

/// The FTP page, the right half's third page (ftptab).
class TFtpPage : public QObject
{
    Q_OBJECT
public:
    TFtpPage(QWidget *page, QObject *parent = nullptr);
    QWidget *Page() const { return m_page; }

    QComboBox *FtpUN = nullptr, *ftpPWD = nullptr;
    QLineEdit *ftpport = nullptr, *ftpdir = nullptr;

    /// The page's defaults at start-up: anonymous login with \a anonymousPassword, port 21, "/".
    void SetDefaults(const QString &anonymousPassword);

private:
    QWidget *m_page;
};
