#pragma once

#include "netscan/NetScan.h"
#include "netscan/TScanThread.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;

/// What the scan page needs from the main window.
class TNetPageHost
{
public:
    virtual ~TNetPageHost() = default;
    /// SpeedButton6: back to the left file pane (the search page's SpeedButton5Click).
    virtual void ShowLeftFilePane() = 0;
    /// Shows the right file pane page and lists \a folder into it with an empty mask.
    virtual void OpenInRightPane(const QString &folder) = 0;
};

/// The network scan page: scans an address range for hosts with shares and shows them in a tree.
class TNetPage : public QObject
{
    Q_OBJECT
public:
    /// Builds the controls on \a page (NetTab). \a services are the scan's lookup and lister.
    TNetPage(QWidget *page,
             TNetPageHost &host,
             QObject *parent = nullptr,
             TScanServices services = TScanServices::System());
    QWidget *Page() const { return m_page; }
    /// The lookup and lister of later scans (tests give their own).
    void SetServices(TScanServices services) { m_services = std::move(services); }
    ~TNetPage() override;

    void btnStartClick();
    void tvResultDblClick();
    /// Sets ScanCount and updates the bar and the start button.
    void SetScanCount(int n);
    int ScanCount() const { return m_progress.ScanCount(); }

    /// The tree holds a result (the search page refuses a network search without one).
    bool HasResult() const;
    /// Every share node of the tree in its order, with its host node's text.
    QList<TScannedShare> ScannedShares() const;
    /// The share paths "smb://host/share/" of the tree in its order, hidden "$" shares left out:
    /// the start folders of the search page's network search.
    QStringList SearchSharePaths() const;
    /// "smb://host/share/" of a host node's text and a share node's text.
    static QString SharePath(const QString &host, const QString &share);

    QGroupBox *GroupBox1;
    QLabel *Label5;
    QLineEdit *IPFrom;
    QLabel *Label6;
    QLineEdit *IPTo;
    QPushButton *btnStart;
    QToolButton *SpeedButton6;
    QProgressBar *ProgressBar;
    QTreeWidget *tvResult;

private:
    void AddHost(const QStringList &texts);

    QWidget *m_page;
    TNetPageHost &m_host;
    TScanServices m_services;
    TScanProgress m_progress;
    QObject *m_target; // hand-overs of the workers arrive here
    std::shared_ptr<TScanHub> m_hub;
};
