#include "netscan/TNetPage.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
template <typename T> T *Named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

TNetPage::TNetPage(QWidget *page, TNetPageHost &host, QObject *parent, TScanServices services)
    : QObject(parent ? parent : page)
    , m_page(page)
    , m_host(host)
    , m_services(std::move(services))
    , m_target(new QObject(this))
{
    setObjectName(QStringLiteral("TNetPage"));
    GroupBox1 = Named(new QGroupBox(QStringLiteral("Ip range"), page), "GroupBox1");
    Label5 = Named(new QLabel(QStringLiteral("From:"), GroupBox1), "Label5");
    IPFrom = Named(new QLineEdit(QStringLiteral("192.168.100.1"), GroupBox1), "IPFrom");
    Label6 = Named(new QLabel(QStringLiteral("To:"), GroupBox1), "Label6");
    IPTo = Named(new QLineEdit(QStringLiteral("192.168.100.254"), GroupBox1), "IPTo");
    btnStart = Named(new QPushButton(QStringLiteral("Сканировать"), page), "btnStart");
    SpeedButton6 = Named(new QToolButton(page), "SpeedButton6");
    SpeedButton6->setIcon(page->style()->standardIcon(QStyle::SP_ArrowBack));
    ProgressBar = Named(new QProgressBar(page), "ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    tvResult = Named(new QTreeWidget(page), "tvResult");
    tvResult->setIndentation(19);
    tvResult->setHeaderHidden(true);
    tvResult->setColumnCount(1);

    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(Label5, 0, 0);
    grid->addWidget(IPFrom, 0, 1);
    grid->addWidget(Label6, 1, 0);
    grid->addWidget(IPTo, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addStretch();
    buttons->addWidget(SpeedButton6);
    auto *column = new QVBoxLayout(page);
    column->addWidget(GroupBox1);
    column->addLayout(buttons);
    column->addWidget(ProgressBar);
    column->addWidget(tvResult, 1);

    GuardedConnect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    GuardedConnect(SpeedButton6, &QToolButton::clicked, this,
                   [this] { m_host.ShowLeftFilePane(); });
    GuardedConnect(tvResult, &QTreeWidget::itemDoubleClicked, this, [this] { tvResultDblClick(); });

    m_hub = std::make_shared<TScanHub>(m_target);
    m_hub->onCount = [this](int delta) { SetScanCount(ScanCount() + delta); };
    m_hub->onHost = [this](const QStringList &texts) { AddHost(texts); };
}

TNetPage::~TNetPage()
{
    // Workers may still be waiting on a lookup; they finish on their own and drop what they hand.
    m_hub->Detach();
}

void TNetPage::btnStartClick()
{
    SetScanCount(0);
    tvResult->clear();
    const TScanRange range = ParseScanRange(IPFrom->text(), IPTo->text());
    // A reversed range would give the bar a negative maximum; it is no range to scan either.
    if (!range.valid || range.Reversed()) {
        Dialogs().MessageBox(QStringLiteral("Недопустимый диапазон"), QStringLiteral("Ошибка"),
                             Mb::Ok | Mb::IconError);
        return;
    }
    m_progress.Begin(range.last - range.first);
    ProgressBar->setMaximum(m_progress.Maximum());
    ProgressBar->setValue(m_progress.Position());
    btnStart->setEnabled(false);
    TScanThread::StartAll(range.Addresses(), m_hub, m_services);
}

void TNetPage::SetScanCount(int n)
{
    m_progress.SetScanCount(n);
    // A range of 0 to 0 is Qt's busy look: the bar of a finished one-address scan is empty.
    if (n == 0 && ProgressBar->maximum() == 0)
        ProgressBar->setMaximum(1);
    ProgressBar->setValue(m_progress.Position());
    btnStart->setEnabled(m_progress.StartEnabled());
}

void TNetPage::AddHost(const QStringList &texts)
{
    auto *hostItem = new QTreeWidgetItem(tvResult, QStringList{texts.first()});
    for (int i = 1; i < texts.size(); ++i)
        new QTreeWidgetItem(hostItem, QStringList{texts[i]});
}

void TNetPage::tvResultDblClick()
{
    QTreeWidgetItem *item = tvResult->currentItem();
    if (!item || !item->parent())
        return;
    m_host.OpenInRightPane(SharePath(item->parent()->text(0), item->text(0)));
}

bool TNetPage::HasResult() const
{
    return tvResult->topLevelItemCount() > 0;
}

QList<TScannedShare> TNetPage::ScannedShares() const
{
    // Hosts at the top level, their shares below them.
    QList<TScannedShare> shares;
    for (int h = 0; h < tvResult->topLevelItemCount(); ++h) {
        const QTreeWidgetItem *host = tvResult->topLevelItem(h);
        for (int s = 0; s < host->childCount(); ++s)
            shares.append({host->text(0), host->child(s)->text(0)});
    }
    return shares;
}

QStringList TNetPage::SearchSharePaths() const
{
    QStringList paths;
    for (int h = 0; h < tvResult->topLevelItemCount(); ++h) {
        const QTreeWidgetItem *host = tvResult->topLevelItem(h);
        for (int s = 0; s < host->childCount(); ++s) {
            const QString share = host->child(s)->text(0);
            if (!share.endsWith(QLatin1Char('$')))
                paths.append(SharePath(host->text(0), share));
        }
    }
    return paths;
}

QString TNetPage::SharePath(const QString &host, const QString &share)
{
    return QStringLiteral("smb://") + host + QLatin1Char('/') + share + QLatin1Char('/');
}
