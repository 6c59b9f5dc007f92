// The network scan page on the real main window: its controls, the invalid ranges, a real scan of
// the test namespace's loopback addresses with two smbd hosts, and shares opened in the right pane.
#include "ModalScript.h"
#include "TestSupport.h"
#include "smb/SmbFixture.h"
#include "smb/SmbTestMain.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "app/TQtDialogs.h"
#include "netscan/TNetPage.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "smb/TSmbClient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace SmbFixture;

namespace {

/// A lookup that records the addresses asked and knows no name: proves whether workers ran.
class TRecordingLookup : public TScanLookup
{
public:
    // Worker threads append to the list while the test's thread may be reading it, so both take
    // this lock while a scan could be running.
    std::mutex mutex;
    QList<uint32_t> asked;
    QString HostName(uint32_t address) override
    {
        std::lock_guard lock(mutex);
        asked.append(address);
        // An empty string means the address has no name, so a scan that uses this lookup adds no
        // host node to the tree.
        return {};
    }
};

// Stands in for the real share listing so that the tests which only watch workers, range and bar
// need no SMB server. It reports no shares for whatever host it is given.
class TNoShares : public TShareLister
{
public:
    QStringList Shares(const QString &) override { return {}; }
};

// Gives the column 0 texts of the direct children, in tree order and without going deeper, so a
// host's shares can be compared as one list.
QStringList Children(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Opens an item the way a user does, with mouse events sent to the viewport instead of a call to
// the tree's signal. The steps before the click put the item where the mouse can reach it.
void DoubleClick(QTreeWidget *tree, QTreeWidgetItem *item)
{
    // A child of a collapsed node has no rectangle on screen, and the click would then miss it.
    // Top-level items have no parent to expand.
    if (item->parent())
        tree->expandItem(item->parent());
    tree->scrollToItem(item);
    tree->setCurrentItem(item);
    // Taken after expanding and scrolling, since both move the item and the rectangle is in
    // viewport coordinates.
    const QPoint at = tree->visualItemRect(item).center();
    // The view takes a double click only on the item its press was on.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

/// The scripted dialogs with login answers; records each question's resource and offered name.
class TLoginDialogs : public TScriptedDialogs
{
public:
    struct TAnswer
    {
        // What AskLogin returns for this answer; false plays the user who cancels.
        bool ok;
        QString user, password;
    };
    // Answers still to be given, used up from the front, one for each question. A test fills it
    // before it starts the listing that will ask.
    std::deque<TAnswer> logins;
    QStringList asked;
    // Starts true and, once a question has come on another thread, stays false, so one check at
    // the end covers every question before it.
    bool onWindowThread = true;
    bool AskLogin(const QString &resource, QString &user, QString &password) override
    {
        onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
        // Recorded before the name is overwritten below, because the entry has to hold what the
        // caller offered.
        asked << resource + QLatin1Char('|') + user;
        // With no answer left the question counts as cancelled. An unexpected question therefore
        // ends at once and still shows up in the asked list.
        if (logins.empty())
            return false;
        // A copy, because pop_front destroys the element that a reference would point to.
        const TAnswer a = logins.front();
        logins.pop_front();
        user = a.user;
        password = a.password;
        return a.ok;
    }
};

} // namespace

// Each test gets a main window of its own, built in init and destroyed in cleanup, so no tree,
// range or pane folder carries over. The tests that need smbd or the named loopback hosts first
// ask NetnsSkipReason and skip when it gives a reason.
class TestGuiNet : public QObject
{
    Q_OBJECT
    std::unique_ptr<TAppFixture> m_app;
    // Belongs to the window in m_app and is looked up again for every test. It must not be used
    // once m_app has been reset.
    TNetPage *m_page = nullptr;

private slots:
    void initTestCase() { InitTestApplication(); }
    void init()
    {
        m_app = std::make_unique<TAppFixture>();
        Halves().Page(TLeftPage::Scan); // built when first reached
        // Has to come after the Page call above, as there is no page to find before that.
        m_page = Find<TNetPage>();
    }
    // Qt Test runs this after a failed test too. Resetting an already empty pointer does nothing,
    // which lets the last test destroy the window itself.
    void cleanup() { m_app.reset(); }

    // Checks the page as it stands before any scan, then the ways in and out of it: the tool
    // button opens it and closes it again, and SpeedButton6 on the page also leads back to the
    // files.
    void thePageHasItsControlsAndIsToggled()
    {
        QCOMPARE(m_page->Page(), Halves().Page(TLeftPage::Scan));
        QCOMPARE(m_page->GroupBox1->title(), QStringLiteral("Ip range"));
        QCOMPARE(m_page->Label5->text(), QStringLiteral("From:"));
        QCOMPARE(m_page->Label6->text(), QStringLiteral("To:"));
        QCOMPARE(m_page->IPFrom->text(), QStringLiteral("192.168.100.1"));
        QCOMPARE(m_page->IPTo->text(), QStringLiteral("192.168.100.254"));
        QCOMPARE(m_page->btnStart->text(), QStringLiteral("Сканировать"));
        QVERIFY(m_page->btnStart->isEnabled());
        QCOMPARE(m_page->ProgressBar->maximum(), 100);
        QCOMPARE(m_page->ProgressBar->value(), 0);
        QCOMPARE(m_page->tvResult->indentation(), 19);
        QCOMPARE(m_page->tvResult->topLevelItemCount(), 0);
        QVERIFY(!m_page->HasResult());

        Find<QToolButton>("NetSearch")->click();
        QCOMPARE(Halves().Left(), TLeftPage::Scan);
        QVERIFY(m_page->btnStart->isVisible());
        m_page->SpeedButton6->click();
        QCOMPARE(Halves().Left(), TLeftPage::Files);
        // Two clicks on the same button: the first shows the page, the second returns to the
        // files.
        Find<QToolButton>("NetSearch")->click();
        Find<QToolButton>("NetSearch")->click();
        QCOMPARE(Halves().Left(), TLeftPage::Files);
    }

    // Each row runs the test below in a new window. The rows cover ends in different networks,
    // ends that are no address, and ends in the wrong order.
    void anInvalidRangeEmptiesTheTreeAndStartsNothing_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("two networks") << "192.168.1.1"
                                      << "192.168.2.1";
        QTest::newRow("number too big") << "300.1.1.1"
                                        << "192.168.1.5";
        QTest::newRow("empty from") << ""
                                    << "127.0.0.1";
        // In this row and the "abc" row both ends are the same text, so a check that merely
        // compared the ends with each other would let them through.
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("letters both") << "abc"
                                      << "abc";
        QTest::newRow("number too big both") << "300.1.1.1"
                                             << "300.1.1.5";
        // Both addresses are valid and share a network; the range fails because 5 is above 1.
        QTest::newRow("from above to") << "10.0.0.5"
                                       << "10.0.0.1";
    }
    // The recording lookup stays shared between the test and the page, so the test can see
    // afterwards whether a worker ever asked it for a name.
    void anInvalidRangeEmptiesTheTreeAndStartsNothing()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        auto lookup = std::make_shared<TRecordingLookup>();
        m_page->SetServices({lookup, std::make_shared<TNoShares>()});
        // The tree owns the item through its parent argument. It is planted so that emptying the
        // tree can be seen at all.
        new QTreeWidgetItem(m_page->tvResult, QStringList{QStringLiteral("old host")});
        // Brings the page up, since the start button is pressed with a real mouse click further
        // down.
        Find<QToolButton>("NetSearch")->click();
        m_page->IPFrom->setText(from);
        m_page->IPTo->setText(to);
        // No item count can be -1, so the later comparison with 0 also proves that the hook ran.
        int treeAtDialog = -1;
        // Reads the tree while the message is being shown, which proves that the tree is emptied
        // before the message and not after it.
        m_app->dialogs.onShow = [&](const TShownDialog &) {
            treeAtDialog = m_page->tvResult->topLevelItemCount();
        };
        QTest::mouseClick(m_page->btnStart, Qt::LeftButton);
        QCOMPARE(m_app->dialogs.shown.size(), 1);
        const TShownDialog &d = m_app->dialogs.shown.first();
        QCOMPARE(d.kind, TShownDialog::Message);
        QCOMPARE(d.text, QStringLiteral("Недопустимый диапазон"));
        QVERIFY(d.flags & Mb::IconError);
        QCOMPARE(treeAtDialog, 0);
        QVERIFY(m_page->btnStart->isEnabled());
        QCOMPARE(m_page->ScanCount(), 0);
        // A worker would ask its lookup and count itself in within moments.
        QVERIFY(!QTest::qWaitFor(
            [&] {
                std::lock_guard lock(lookup->mutex);
                return !lookup->asked.isEmpty() || m_page->ScanCount() > 0;
            },
            500));
    }

    void oneAddressScansWithMaximumZero()
    {
        auto lookup = std::make_shared<TRecordingLookup>();
        m_page->SetServices({lookup, std::make_shared<TNoShares>()});
        m_page->IPFrom->setText(QStringLiteral("127.0.0.1"));
        m_page->IPTo->setText(QStringLiteral("127.0.0.1"));
        m_page->btnStartClick();
        // Read straight after the start, before the event loop runs again and the end of the scan
        // can change the bar.
        QCOMPARE(m_page->ProgressBar->maximum(), 0);
        QTRY_VERIFY(m_page->btnStart->isEnabled());
        QCOMPARE(m_page->ScanCount(), 0);
        // An empty range is Qt's busy look: a finished scan shows an empty bar.
        QCOMPARE(m_page->ProgressBar->value(), 0);
        QVERIFY(m_page->ProgressBar->maximum() > m_page->ProgressBar->minimum());
        // Exactly one question, for the one address. InetAddr gives it in the same byte order in
        // which the page hands addresses to the lookup.
        QCOMPARE(lookup->asked, QList<uint32_t>{InetAddr(QStringLiteral("127.0.0.1"))});
        QCOMPARE(m_page->tvResult->topLevelItemCount(), 0);
    }

    void theBarFollowsTheWorkersThatEnd()
    {
        // Each address's lookup waits for its own gate, so the test ends the workers one by one.
        struct TGated : TScanLookup
        {
            // Semaphores start with no permits, so each lookup blocks until the test releases its
            // gate.
            QSemaphore gates[4];
            std::atomic<int> waiting{0};
            QString HostName(uint32_t address) override
            {
                // Counted before blocking, so a count of 4 means that all the workers are inside
                // their lookups.
                ++waiting;
                gates[(ntohl(address) & 0xff) - 1].acquire();
                return {};
            }
        };
        auto lookup = std::make_shared<TGated>();
        m_page->SetServices({lookup, std::make_shared<TNoShares>()});
        m_page->IPFrom->setText(QStringLiteral("127.0.0.1"));
        m_page->IPTo->setText(QStringLiteral("127.0.0.4"));
        m_page->btnStartClick();
        QCOMPARE(m_page->ProgressBar->maximum(), 3);
        // All four lookups have to be blocked at the same time, so this passes only if the workers
        // run side by side.
        QTRY_COMPARE(lookup->waiting.load(), 4);
        QTRY_COMPARE(m_page->ScanCount(), 4);
        QCOMPARE(m_page->ProgressBar->value(), 0);
        QVERIFY(!m_page->btnStart->isEnabled());
        // The bar runs one behind the workers that have ended: after the first it shows 0, after
        // the second 1, after the third 2. That matches a maximum of 3 for four addresses. The
        // button stays disabled as long as one worker is left.
        for (int k = 1; k <= 3; ++k) {
            lookup->gates[k - 1].release();
            QTRY_COMPARE(m_page->ScanCount(), 4 - k);
            QCOMPARE(m_page->ProgressBar->value(), k - 1);
            QVERIFY(!m_page->btnStart->isEnabled());
        }
        // The last worker ends the scan, so the bar goes back to 0 instead of staying at its
        // maximum, and the button is enabled again.
        lookup->gates[3].release();
        QTRY_COMPARE(m_page->ScanCount(), 0);
        QCOMPARE(m_page->ProgressBar->value(), 0);
        QVERIFY(m_page->btnStart->isEnabled());
    }

    // Follows one scan from the button to the tree, then from a share in the tree into the right
    // pane, down into a folder and up to the host. The steps build on each other: each starts from
    // the folder in which the one before left the pane.
    void scanFindsTheNamespaceHostsAndOpensTheirShares()
    {
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        TSmbServer alpha(QStringLiteral("127.0.0.2"),
                         {{QStringLiteral("guest")}, {QStringLiteral("Общие файлы")}});
        // A host with nothing but hidden shares. It appears in the tree as "hidonly".
        TSmbServer hidden(QStringLiteral("127.0.0.3"),
                          {{QStringLiteral("C$")}, {QStringLiteral("ADMIN$")}});
        if (!alpha.Ready() || !hidden.Ready())
            QSKIP(qPrintable(QStringLiteral("smbd did not start: ") + alpha.Log() + hidden.Log()));
        QFile f(alpha.Folder(0) + QStringLiteral("readme.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello");
        f.close();
        QDir().mkpath(alpha.Folder(0) + QStringLiteral("Папка"));
        // One hex digit of read, write and execute for each of Qt's four permission groups, so the
        // account that serves guests can enter the folder.
        QFile::setPermissions(alpha.Folder(0) + QStringLiteral("Папка"),
                              QFileDevice::Permissions(0x7777));

        // The order in which the host nodes arrive, as the tree's model reports them.
        QStringList arrived;
        QTreeWidget *tree = m_page->tvResult;
        connect(tree->model(), &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &parent, int first, int last) {
                    // Shares are inserted under a host and have a valid parent; only top-level
                    // rows are hosts.
                    if (parent.isValid())
                        return;
                    // The model reports an inclusive range, so last is a new row too.
                    for (int i = first; i <= last; ++i)
                        arrived << tree->topLevelItem(i)->text(0);
                });
        Find<QToolButton>("NetSearch")->click();
        m_page->IPFrom->setText(QStringLiteral("127.0.0.1"));
        m_page->IPTo->setText(QStringLiteral("127.0.0.10"));
        QTest::mouseClick(m_page->btnStart, Qt::LeftButton);
        QVERIFY(!m_page->btnStart->isEnabled());
        // Ten addresses, .1 to .10, give 10 - 1 = 9.
        QCOMPARE(m_page->ProgressBar->maximum(), 9);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->btnStart->isEnabled(), 30000);
        QCOMPARE(m_page->ScanCount(), 0);
        QCOMPARE(m_page->ProgressBar->value(), 0);
        QCOMPARE(m_app->dialogs.shown.size(), 0);

        QCOMPARE(tree->topLevelItemCount(), 2);
        QStringList order;
        QHash<QString, QStringList> shares;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            order << tree->topLevelItem(i)->text(0);
            shares.insert(order.last(), Children(tree->topLevelItem(i)));
        }
        // Hosts stand in the order in which their workers delivered them, which can differ from
        // run to run. That is why the shares are looked up by host name and not by position.
        QCOMPARE(order, arrived);
        // IPC$ was not configured above; smbd adds it by itself.
        QCOMPARE(shares.value("alpha"), (QStringList{"guest", "Общие файлы", "IPC$"}));
        QCOMPARE(shares.value("hidonly"), (QStringList{"C$", "ADMIN$", "IPC$"}));
        // Hidden shares are shown, but the network search has nothing to look in on that host.
        QCOMPARE(m_page->SearchSharePaths(),
                 (QStringList{"smb://alpha/guest/", "smb://alpha/Общие файлы/"}));
        // What the search page reads of the tree: every share under its host, in the tree's order.
        QStringList scanned, inTree;
        for (const TScannedShare &share : m_page->ScannedShares())
            scanned << share.host + QLatin1Char('/') + share.share;
        for (const QString &host : order)
            for (const QString &share : shares.value(host))
                inTree << host + QLatin1Char('/') + share;
        QCOMPARE(scanned, inTree);

        // A host node does nothing; a share opens in the right pane, whatever page showed there.
        Halves().Show(TRightPage::Viewer);
        QTreeWidgetItem *alphaNode = tree->findItems(QStringLiteral("alpha"), Qt::MatchExactly)[0];
        const QString rightBefore = Pane(1).Folder();
        DoubleClick(tree, alphaNode);
        QCOMPARE(Halves().Right(), TRightPage::Viewer);
        QCOMPARE(Pane(1).Folder(), rightBefore);

        // Child 0 is "guest", as the share list compared above shows.
        DoubleClick(tree, alphaNode->child(0));
        // The listing finishes later than the double click, so the pane is read only after this
        // wait. The same holds after each listing below.
        QVERIFY(ListingDone(PaneList(1)));
        QCOMPARE(Halves().Right(), TRightPage::Files);
        QCOMPARE(Pane(1).Folder(), QStringLiteral("smb://alpha/guest/"));
        QCOMPARE(PanePathBox(1)->text(), QStringLiteral("smb://alpha/guest/"));
        TPaneView *right = PaneList(1);
        QVERIFY(Captions(right).contains(QStringLiteral("[..]")));
        QVERIFY(Captions(right).contains(QStringLiteral("readme.txt")));
        // A file has this text, while the loop over the host's shares further down expects the
        // same column to be empty.
        QVERIFY(
            !right->Model()->Entry(Row(right, QStringLiteral("readme.txt"))).SubText(2).isEmpty());
        QVERIFY(Captions(right).contains(QStringLiteral("Папка")));
        QCOMPARE(m_app->dialogs.shown.size(), 0);

        // Into a folder of the share, and up to the host's share list, which has no "[..]".
        Pane(1).GetFileList(QStringLiteral("smb://alpha/guest/Папка/"), QStringLiteral("*.*"));
        QVERIFY(ListingDone(right));
        // The folder was created empty, so the way up is its single row.
        QCOMPARE(Captions(right), QStringList{QStringLiteral("[..]")});
        Pane(1).UpBtnClick();
        QVERIFY(ListingDone(right));
        QCOMPARE(Pane(1).Folder(), QStringLiteral("smb://alpha/guest/"));
        Pane(1).UpBtnClick();
        QVERIFY(ListingDone(right));
        QCOMPARE(Pane(1).Folder(), QStringLiteral("smb://alpha/"));
        QStringList hostList = Captions(right);
        // Sorted because the server's order is not part of the check. QString sorts by character
        // code: "I" comes before "g", and Cyrillic comes last.
        hostList.sort();
        QCOMPARE(hostList, (QStringList{"IPC$", "guest", "Общие файлы"}));
        // Shares have no date (the server gives none), no size and no bits.
        for (const QString &share : hostList)
            for (const int sub : {0, 2, 3})
                QVERIFY2(right->Model()->Entry(Row(right, share)).SubText(sub).isEmpty(),
                         qPrintable(share + QLatin1Char(' ') +
                                    right->Model()->Entry(Row(right, share)).SubText(sub)));
        // The host's share list is the top: going up from it leaves the folder unchanged.
        Pane(1).UpBtnClick();
        QVERIFY(ListingDone(right));
        QCOMPARE(Pane(1).Folder(), QStringLiteral("smb://alpha/"));

        // A share that cannot be listed shows the server's reason and leaves the pane as it was.
        PanePathBox(1)->setText(QStringLiteral("smb://alpha/nosuch/"));
        QTest::keyClick(PanePathBox(1), Qt::Key_Return);
        QVERIFY(ListingDone(right));
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        QVERIFY2(m_app->dialogs.Errors().first().contains(QStringLiteral("smb://alpha/nosuch")),
                 qPrintable(m_app->dialogs.Errors().first()));
        QCOMPARE(Pane(1).Folder(), QStringLiteral("smb://alpha/"));
        hostList = Captions(right);
        hostList.sort();
        QCOMPARE(hostList, (QStringList{"IPC$", "guest", "Общие файлы"}));

        // A new scan empties the tree at once, even when its range is invalid.
        m_page->IPTo->setText(QStringLiteral("127.0.1.10"));
        QTest::mouseClick(m_page->btnStart, Qt::LeftButton);
        QCOMPARE(tree->topLevelItemCount(), 0);
    }

    // Goes through the whole life of a login: not needed, wrong, right, remembered, forgotten and
    // cancelled. Two shares on one host show that the question belongs to the share that refuses
    // guests.
    void aShareThatRefusesGuestsAsksForALoginUntilCancelled()
    {
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        const QString user = QString::fromLatin1(TSmbServer::UserName);
        TSmbServer alpha(
            QStringLiteral("127.0.0.2"),
            {{QStringLiteral("guest")}, {QStringLiteral("user"), {}, false, true, user}});
        if (!alpha.Ready())
            QSKIP(qPrintable(QStringLiteral("smbd did not start: ") + alpha.Log()));
        // Folder 1 belongs to the second share, "user". The file can stay empty, as only its name
        // is looked for.
        QFile f(alpha.Folder(1) + QStringLiteral("secret.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Logins are kept for the whole run, so one left by an earlier test would suppress the
        // questions counted here.
        ForgetSmbLogins();
        TLoginDialogs dialogs;
        SetDialogs(&dialogs);
        // Declared after the dialogs, so it runs before they are destroyed, also when a check
        // returns early. Without it the program would keep a pointer to a dead local object.
        auto restore = qScopeGuard([&] {
            SetDialogs(&m_app->dialogs);
            ForgetSmbLogins();
        });
        TPane &pane = Pane(1);
        pane.GetFileList(QStringLiteral("smb://alpha/guest/"), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        QCOMPARE(pane.Folder(), QStringLiteral("smb://alpha/guest/"));
        QVERIFY(dialogs.asked.isEmpty()); // a guest share asks nothing

        // A wrong password is asked again, with the name kept; the right one lists the share.
        dialogs.logins = {{true, user, QStringLiteral("wrong")},
                          {true, user, QString::fromLatin1(TSmbServer::Password)}};
        pane.GetFileList(QStringLiteral("smb://alpha/user/"), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        // The first question offers no name; the second offers the one typed with the wrong
        // password.
        QCOMPARE(dialogs.asked, (QStringList{"smb://alpha/user/|", "smb://alpha/user/|" + user}));
        // Qt widgets may be used only on the application's thread, so the question has to arrive
        // there whatever thread does the listing.
        QVERIFY(dialogs.onWindowThread);
        QCOMPARE(pane.Folder(), QStringLiteral("smb://alpha/user/"));
        QVERIFY(Captions(PaneList(1)).contains(QStringLiteral("secret.txt")));
        // Kept for the run: listing again asks nothing.
        pane.List();
        QVERIFY(ListingDone(PaneList(1)));
        QCOMPARE(dialogs.asked.size(), 2);
        QVERIFY(Captions(PaneList(1)).contains(QStringLiteral("secret.txt")));

        // Cancelled: the server's refusal is shown and the pane stays where it was.
        ForgetSmbLogins();
        // Moves the pane off the protected share first; otherwise the last check could not tell
        // staying put from having opened it.
        pane.GetFileList(QStringLiteral("smb://alpha/guest/"), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        dialogs.logins = {{false, {}, {}}};
        pane.GetFileList(QStringLiteral("smb://alpha/user/"), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        // Two questions from before plus one: a cancel ends the asking.
        QCOMPARE(dialogs.asked.size(), 3);
        QCOMPARE(dialogs.Errors().size(), 1);
        QVERIFY2(dialogs.Errors().first().contains(QStringLiteral("smb://alpha/user")),
                 qPrintable(dialogs.Errors().first()));
        QCOMPARE(pane.Folder(), QStringLiteral("smb://alpha/guest/"));
    }

    // Each case must produce exactly one error that names the address and ends with its own
    // reason, and must leave the pane's folder as it was.
    void aShareThatCannotBeListedSaysWhatHappened()
    {
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        TSmbServer alpha(QStringLiteral("127.0.0.2"), {{QStringLiteral("guest")}});
        if (!alpha.Ready())
            QSKIP(qPrintable(QStringLiteral("smbd did not start: ") + alpha.Log()));
        // Nothing listens on noshare (127.0.0.4); nosuchhost is in no hosts file.
        const QList<std::pair<QString, QString>> cases{
            {"smb://alpha/IPC$/", "IPC$ — служебный ресурс, а не папка с файлами"},
            {"smb://nosuchhost/share/", "компьютер nosuchhost не найден"},
            {"smb://nosuchhost/", "компьютер nosuchhost не найден"},
            {"smb://noshare/share/", "компьютер noshare отказал в соединении"},
            {"smb://127.0.0.4/", "компьютер 127.0.0.4 отказал в соединении"},
        };
        TPane &pane = Pane(1);
        const QString before = pane.Folder();
        for (const auto &[url, reason] : cases) {
            // Clears the error of the previous case, so that the count of 1 and first() refer to
            // this one.
            m_app->dialogs.shown.clear();
            pane.GetFileList(url, QStringLiteral("*.*"));
            QVERIFY(ListingDone(PaneList(1)));
            QCOMPARE(m_app->dialogs.Errors().size(), 1);
            const QString text = m_app->dialogs.Errors().first();
            QVERIFY2(text.contains(url) && text.endsWith(reason), qPrintable(text));
            QCOMPARE(pane.Folder(), before);
        }
    }

    // Uses the real login dialog. The script's steps are set up beforehand because AskLogin does
    // not return until the modal window is closed: the first step fills in and accepts, the second
    // rejects.
    void theLoginWindowHidesThePassword()
    {
        TModalScript script;
        // Starts as the opposite of the expected mode, so the check cannot pass unless the script
        // has read the field.
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QString offered;
        script.Then<QDialog>([&](QDialog *d) {
            const QList<QLineEdit *> edits = d->findChildren<QLineEdit *>();
            QCOMPARE_GE(edits.size(), 2);
            // The name field is the first line edit and the password field the second; the script
            // relies on that order.
            offered = edits[0]->text();
            echo = edits[1]->echoMode();
            edits[0]->setText(QStringLiteral("Иван"));
            edits[1]->setText(QStringLiteral("p@ss word"));
            d->accept();
        });
        script.Then<QDialog>([](QDialog *d) { d->reject(); });
        TQtDialogs real;
        QString user = QStringLiteral("nobody"), password;
        QVERIFY(real.AskLogin(QStringLiteral("smb://alpha/user/"), user, password));
        QCOMPARE(offered, QStringLiteral("nobody"));
        QCOMPARE(echo, QLineEdit::Password);
        QCOMPARE(user, QStringLiteral("Иван"));
        QCOMPARE(password, QStringLiteral("p@ss word"));
        QVERIFY(!real.AskLogin(QStringLiteral("smb://alpha/user/"), user, password));
        // Both steps ran, so both calls really opened a window.
        QCOMPARE(script.Ran(), 2);
    }

    void aShareThatNeverAnswersKeepsTheWindowAliveAndFails()
    {
        const QString why = NetnsSkipReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // The kernel takes the connection; nobody ever answers on it.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        // Closes the socket on every way out, including a failed check, so the port does not stay
        // taken.
        auto closeIt = qScopeGuard([s] { ::close(s); });
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(445);
        sa.sin_addr.s_addr = htonl(0x7f000005);
        QCOMPARE(::bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
        // Listening is enough for a client to connect, because the kernel completes the handshake
        // without an accept.
        QCOMPARE(::listen(s, 16), 0);
        TPane &pane = Pane(1);
        const QString before = pane.Folder();
        // The window's thread keeps serving its timers while the share is silent.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(50);
        pane.GetFileList(QStringLiteral("smb://mute/share/"), QStringLiteral("*.*"));
        QVERIFY(ListingDone(PaneList(1)));
        // Five ticks of 50 ms mean the event loop ran for about a quarter of a second during the
        // wait. A blocked thread could not catch up afterwards, as a QTimer does not queue missed
        // timeouts.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QCOMPARE(m_app->dialogs.Errors().size(), 1);
        QVERIFY2(m_app->dialogs.Errors().first().contains(QStringLiteral("smb://mute/share")),
                 qPrintable(m_app->dialogs.Errors().first()));
        QCOMPARE(pane.Folder(), before);
    }

    // Destroys the window while three workers are blocked in their lookups, then lets them finish
    // with a result that has nowhere to go.
    void closingTheWindowWhileWorkersRunDoesNotWaitOrCrash()
    {
        // A lookup that hangs until the test lets it go, long after the window is gone.
        struct THanging : TScanLookup
        {
            QSemaphore gate;
            std::atomic<int> waiting{0};
            QString HostName(uint32_t) override
            {
                ++waiting;
                gate.acquire();
                return QStringLiteral("late");
            }
        };
        struct TOneShare : TShareLister
        {
            // One share, so that each late worker has a named host with content to deliver.
            QStringList Shares(const QString &) override { return {QStringLiteral("s")}; }
        };
        auto lookup = std::make_shared<THanging>();
        m_page->SetServices({lookup, std::make_shared<TOneShare>()});
        m_page->IPFrom->setText(QStringLiteral("127.0.0.1"));
        m_page->IPTo->setText(QStringLiteral("127.0.0.3"));
        m_page->btnStartClick();
        // Waits until all three are blocked, so none can have ended before the window is
        // destroyed.
        QTRY_COMPARE(lookup->waiting.load(), 3);
        QElapsedTimer t;
        t.start();
        // The gate is still closed here, so a destructor that waited for the workers would never
        // return. From this point m_page points to nothing usable.
        m_app.reset();
        QVERIFY(t.elapsed() < 5000);
        // One permit for each of the three workers.
        lookup->gate.release(3);
        // The workers' late hand-overs find no window; they end on their own.
        QTRY_VERIFY(lookup.use_count() == 1);
    }
};

// The tests create widgets, so the application type passed on is QApplication.
int main(int argc, char **argv)
{
    return NetnsTestMain<QApplication, TestGuiNet>(argc, argv, "gui");
}

#include "tst_gui_net.moc"
