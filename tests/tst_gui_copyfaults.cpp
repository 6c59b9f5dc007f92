// Copy faults seen through the windows: the replace question of the operating system's copy and
// the progress window around it, progress texts of odd names, and the notices of one copy.
#include "TestSupport.h"

#include "fileops/ShellFileOp.h"
#include "fileops/TCopyForm.h"
#include "fileops/TCopyJob.h"
#include "panes/TPaneView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QWidget *MainWindow()
{
    return PaneList(0)->window();
}

QProgressDialog *ShellProgress()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<QProgressDialog *>(w);
            p && p->objectName() == QLatin1String("ShellCopyProgress"))
            return p;
    return nullptr;
}

// Puts the real Qt dialogs in place of the fixture's scripted ones for one test.
class TRealDialogs
{
public:
    explicit TRealDialogs(TScriptedDialogs &scripted)
        : m_scripted(scripted)
    {
        SetDialogs(nullptr);
    }
    ~TRealDialogs() { SetDialogs(&m_scripted); }

private:
    TScriptedDialogs &m_scripted;
};

} // namespace

class TestGuiCopyFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InitTestApplication(); }

    void osCopyQuestionIsOnTopAndEnterReplaces()
    {
        TAppFixture app;
        TTestDir src, dst;
        const QString file = src.MakeFile(QStringLiteral("q.txt"), "the new one");
        dst.MakeFile(QStringLiteral("q.txt"), "old");
        TRealDialogs real(app.dialogs);

        QMessageBox *question = nullptr;
        bool parentVisible = false, progressAside = false, focused = false, answered = false;
        QElapsedTimer open;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || answered)
                return;
            if (box != question) {
                question = box;
                open.start();
            }
            // Long enough for a progress window that shows itself after half a second.
            if (open.elapsed() < 900)
                return;
            parentVisible = box->parentWidget() && box->parentWidget()->window()->isVisible();
            const QProgressDialog *progress = ShellProgress();
            progressAside = !progress || !progress->isVisible() || !progress->isEnabled();
            QWidget *focus = QApplication::focusWidget();
            focused = focus && box->isAncestorOf(focus) && QApplication::activeWindow() == box;
            answered = true;
            QTest::keyClick(focus ? focus : box, Qt::Key_Return);
        });
        poll.start(20);
        const bool ok = ShellFileOp(MainWindow(), FO_COPY, file, dst.Path(), false);
        poll.stop();
        QVERIFY(answered);
        QVERIFY(parentVisible);
        QVERIFY(progressAside);
        QVERIFY(focused);
        QVERIFY(ok); // Enter is "Заменить", never "Отмена"
        QCOMPARE(Read(dst.File(QStringLiteral("q.txt"))), QByteArray("the new one"));
    }

    void progressTextKeepsPercentNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("to");
        QTest::newRow("%1 in the name") << "100%1.txt"
                                        << "/target/";
        QTest::newRow("%2 and %1") << "%2 и %1"
                                   << "/t/";
        QTest::newRow("%3 before the counts") << "a%3b%4"
                                              << "/t/";
        QTest::newRow("%1 in the target") << "plain.txt"
                                          << "/t%1/";
    }
    void progressTextKeepsPercentNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, to);
        TCopyProgress p;
        p.currentFile = QStringLiteral("/src/") + name;
        p.doneFiles = 3;
        p.totalFiles = 7;
        QCOMPARE(ShellCopyProgressText(p, to), QStringLiteral("Копирование: ") + name +
                                                   QStringLiteral("\nв ") + to +
                                                   QStringLiteral("\n3 из 7"));
    }

    void noticesOfOneCopyComeInOneBox_data()
    {
        QTest::addColumn<bool>("os");
        QTest::newRow("os copy") << true;
        QTest::newRow("own copy") << false;
    }
    void noticesOfOneCopyComeInOneBox()
    {
        QFETCH(bool, os);
        TAppFixture app;
        TTestDir src, dst;
        src.MakeDir(QStringLiteral("tree"));
        QStringList pipes;
        for (int i = 0; i < 3; ++i) {
            pipes.append(src.File(QStringLiteral("tree/pipe%1").arg(i)));
            QCOMPARE(::mkfifo(QFile::encodeName(pipes.last()).constData(), 0644), 0);
        }
        src.MakeFile(QStringLiteral("tree/plain.txt"), "plain");
        bool ok = false;
        if (os) {
            ok = ShellFileOp(MainWindow(), FO_COPY, src.File(QStringLiteral("tree")), dst.Path(),
                             false);
        } else {
            TCopyForm form(MainWindow());
            form.Source = src.File(QStringLiteral("tree"));
            form.Dest = dst.Path();
            form.StartTimer->start();
            ok = form.exec() == TCopyForm::mrOk;
        }
        QVERIFY(ok);
        QCOMPARE(Read(dst.File(QStringLiteral("tree/plain.txt"))), QByteArray("plain"));
        QCOMPARE(app.dialogs.shown.size(), 1);
        const TShownDialog &box = app.dialogs.shown.first();
        QCOMPARE(box.kind, TShownDialog::Notices);
        for (const QString &pipe : pipes)
            QVERIFY2(box.text.contains(pipe), qPrintable(box.text));
        QCOMPARE(box.text.count(QLatin1Char('\n')), 2);
    }

    void longNoticeListKeepsItsButtonOnScreen()
    {
        TAppFixture app;
        TRealDialogs real(app.dialogs);
        QStringList lines;
        for (int i = 0; i < 1000; ++i)
            lines.append(
                QStringLiteral("«/some/folder/file%1» не обычный файл и не копируется.").arg(i));
        bool seen = false, fits = false, scrolls = false, whole = false;
        QTimer::singleShot(0, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            QTRY_VERIFY(box = QApplication::activeModalWidget());
            seen = true;
            const QRect screen = box->screen()->availableGeometry();
            auto *buttons = box->findChild<QDialogButtonBox *>();
            auto *text = box->findChild<QPlainTextEdit *>();
            QVERIFY(buttons && text);
            QAbstractButton *okButton = buttons->button(QDialogButtonBox::Ok);
            fits = box->frameGeometry().height() <= screen.height() && okButton->isVisible();
            scrolls = text->verticalScrollBar()->maximum() > 0;
            whole = text->toPlainText().split(QLatin1Char('\n')).size() == 1000;
            okButton->click();
        });
        Dialogs().ShowNotices(lines, QStringLiteral("Копирование"), Mb::IconInformation);
        QVERIFY(seen);
        QVERIFY(fits);
        QVERIFY(scrolls);
        QVERIFY(whole);
    }
};

QTEST_MAIN(TestGuiCopyFaults)
#include "tst_gui_copyfaults.moc"
