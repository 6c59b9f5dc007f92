// Archives in the window: entered as folders by Enter, the path box and Ctrl+PageDown, left by
// "[..]", unsafe names and damage told, documents and unread files left to the desktop.
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/TMainForm.h"
#include "panes/TPane.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <unistd.h>

namespace {

// Runs a tool in \a folder; the test cannot go on when it fails.
void Run(const QString &folder, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAll().constData());
}

// A tar with the given member names, written by Python so that no tool cleans the names up.
void HostileTar(const QString &archive, const QStringList &names, const QString &linkOut)
{
    QString script = QStringLiteral("import tarfile, io\nt = tarfile.open(%1, 'w')\n")
                         .arg(QStringLiteral("'") + archive + QStringLiteral("'"));
    for (const QString &name : names)
        script += QStringLiteral("i = tarfile.TarInfo('%1'); i.size = 2\n"
                                 "t.addfile(i, io.BytesIO(b'hi'))\n")
                      .arg(name);
    if (!linkOut.isEmpty())
        script += QStringLiteral("i = tarfile.TarInfo('%1'); i.type = tarfile.SYMTYPE\n"
                                 "i.linkname = '/etc/passwd'; t.addfile(i)\n")
                      .arg(linkOut);
    script += QStringLiteral("t.close()\n");
    Run(QStringLiteral("/"), QStringLiteral("python3"), {QStringLiteral("-c"), script});
}

// Makes \a name current in \a list (the focus frame) and presses \a key there.
void PressOn(TPaneView *list, const QString &name, int key, Qt::KeyboardModifiers mods = {})
{
    const int row = Row(list, name);
    QVERIFY2(row >= 0, qPrintable(name + QStringLiteral(" not in ") + Captions(list).join(',')));
    list->setCurrentIndex(list->Model()->index(row, 0));
    QVERIFY(FocusOn(list));
    QTest::keyClick(list, Qt::Key(key), mods);
}

QString Current(TPaneView *list)
{
    return MainForm->PaneOf(list).CurrentCaption();
}

} // namespace

class TestGuiArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitTestApplication(); }

    void enterListsAnArchiveAndUpLeavesIt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QStringList entries{"docs", "b.txt", "a.txt", "n.dat"};
        QTest::newRow("zip") << "t.zip"
                             << "zip" << (QStringList{"-qr", "../t.zip"} + entries);
        QTest::newRow("7z") << "t.7z"
                            << "7z" << (QStringList{"a", "-bd", "-y", "../t.7z"} + entries);
        QTest::newRow("tar.gz") << "t.tar.gz"
                                << "bsdtar" << (QStringList{"-caf", "../t.tar.gz"} + entries);
        QTest::newRow("tar.zst") << "t.tar.zst"
                                 << "bsdtar" << (QStringList{"-caf", "../t.tar.zst"} + entries);
    }
    void enterListsAnArchiveAndUpLeavesIt()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        TAppFixture app;
        TTestDir dir;
        dir.MakeFile(QStringLiteral("src/docs/x.txt"), "x");
        dir.MakeFile(QStringLiteral("src/docs/deep/y.txt"), "y");
        dir.MakeFile(QStringLiteral("src/b.txt"), "bb");
        dir.MakeFile(QStringLiteral("src/a.txt"), "a");
        dir.MakeFile(QStringLiteral("src/n.dat"), "n");
        Run(dir.File(QStringLiteral("src")), program, arguments);
        TPaneView *list = PaneList(0);
        MainForm->GetFileList(dir.Path(), QStringLiteral("*.*"), list);
        QVERIFY(ListingDone(list));

        PressOn(list, name, Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "docs", "a.txt", "b.txt", "n.dat"}));
        QCOMPARE(PanePathBox(0)->text(), dir.File(name) + QStringLiteral("/"));
        QCOMPARE(MainForm->PaneOf(list).Folder(), dir.File(name) + QStringLiteral("/"));
        const TPaneEntry &b = list->Model()->Entry(Row(list, QStringLiteral("b.txt")));
        QCOMPARE(b.size, 2);

        PressOn(list, QStringLiteral("docs"), Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "deep", "x.txt"}));
        QCOMPARE(PanePathBox(0)->text(), dir.File(name) + QStringLiteral("/docs/"));

        // Up inside the archive, then out of it with the archive current.
        PressOn(list, QStringLiteral("[..]"), Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "docs", "a.txt", "b.txt", "n.dat"}));
        QCOMPARE(Current(list), QStringLiteral("docs"));
        QTest::keyClick(list, Qt::Key_Backspace);
        QVERIFY(ListingDone(list));
        QCOMPARE(MainForm->PaneOf(list).Folder(), dir.Path());
        QCOMPARE(Current(list), name);

        // Typed into the path box, masked as the folder it was made of.
        PaneMaskBox(0)->setText(QStringLiteral("*.txt"));
        MainForm->GetFileList(dir.File(QStringLiteral("src/")), QStringLiteral("*.txt"), list);
        QVERIFY(ListingDone(list));
        const QStringList masked = Captions(list);
        QVERIFY(masked.contains(QStringLiteral("a.txt")) && !masked.contains("n.dat"));
        PanePathBox(0)->setText(dir.File(name) + QStringLiteral("/"));
        QVERIFY(FocusOn(PanePathBox(0)));
        QTest::keyClick(PanePathBox(0), Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), masked);
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(app.shell.calls.isEmpty());
    }

    void documentsAndUnreadFilesGoToTheDesktop()
    {
        TAppFixture app;
        TTestDir dir;
        dir.MakeFile(QStringLiteral("src/word/document.xml"), "<w/>");
        Run(dir.File(QStringLiteral("src")), QStringLiteral("zip"),
            {QStringLiteral("-qr"), QStringLiteral("../r.docx"), QStringLiteral("word")});
        dir.MakeFile(QStringLiteral("fake.zip"), "only text, no zip here\n");
        TPaneView *list = PaneList(0);
        MainForm->GetFileList(dir.Path(), QStringLiteral("*.*"), list);
        QVERIFY(ListingDone(list));

        for (const QString &name : {QStringLiteral("r.docx"), QStringLiteral("fake.zip")}) {
            PressOn(list, name, Qt::Key_Return);
            QVERIFY(ListingDone(list));
            QCOMPARE(MainForm->PaneOf(list).Folder(), dir.Path());
            QTRY_VERIFY(!app.shell.calls.isEmpty());
            QCOMPARE(app.shell.calls.last().path, dir.File(name));
        }
        QCOMPARE(app.shell.calls.size(), 2);
        QVERIFY(app.dialogs.shown.isEmpty());

        // Ctrl+PageDown opens the document as the zip it is.
        PressOn(list, QStringLiteral("r.docx"), Qt::Key_PageDown, Qt::ControlModifier);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "word"}));
        QCOMPARE(app.shell.calls.size(), 2);
    }

    void unsafeNamesAreToldAndLeftOut()
    {
        TAppFixture app;
        TTestDir dir;
        const QString archive = dir.File(QStringLiteral("evil.tar"));
        HostileTar(archive, {"good.txt", "../../climb.txt", "/tmp/absolute.txt", "a/../../up.txt"},
                   QStringLiteral("out"));
        TPaneView *list = PaneList(0);
        MainForm->GetFileList(archive + QStringLiteral("/"), QStringLiteral("*.*"), list);
        QVERIFY(ListingDone(list));
        QCOMPARE(Captions(list), QStringList({"[..]", "good.txt"}));
        QCOMPARE(app.dialogs.shown.size(), 1);
        const QString text = app.dialogs.shown.first().text;
        for (const char *name : {"../../climb.txt", "/tmp/absolute.txt", "a/../../up.txt", "out"})
            QVERIFY2(text.contains(QLatin1String(name)), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("good.txt")));
        // Told when the archive is opened, not again for a refresh of it.
        MainForm->PaneOf(list).List();
        QVERIFY(ListingDone(list));
        QCOMPARE(app.dialogs.shown.size(), 1);
    }

    void aDamagedArchiveListsWhatCanBeRead()
    {
        TAppFixture app;
        TTestDir dir;
        QByteArray big(256 * 1024, 'z');
        for (int i = 0; i < big.size(); i += 7)
            big[i] = char(i * 31);
        dir.MakeFile(QStringLiteral("src/one.bin"), big);
        dir.MakeFile(QStringLiteral("src/two.bin"), big);
        dir.MakeFile(QStringLiteral("src/three.bin"), big);
        Run(dir.File(QStringLiteral("src")), QStringLiteral("bsdtar"),
            {QStringLiteral("-cf"), QStringLiteral("../cut.tar"), QStringLiteral("one.bin"),
             QStringLiteral("two.bin"), QStringLiteral("three.bin")});
        const QString archive = dir.File(QStringLiteral("cut.tar"));
        QVERIFY(::truncate(archive.toUtf8().constData(), big.size() + 512 + 1000) == 0);
        TPaneView *list = PaneList(0);
        MainForm->GetFileList(dir.Path(), QStringLiteral("*.*"), list);
        QVERIFY(ListingDone(list));
        PressOn(list, QStringLiteral("cut.tar"), Qt::Key_Return);
        QVERIFY(ListingDone(list));
        QVERIFY2(Captions(list).contains(QStringLiteral("one.bin")),
                 qPrintable(Captions(list).join(',')));
        QVERIFY(!Captions(list).contains(QStringLiteral("three.bin")));
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QVERIFY2(app.dialogs.Errors().first().startsWith(QStringLiteral("Архив повреждён: ")),
                 qPrintable(app.dialogs.Errors().first()));
    }
};

QTEST_MAIN(TestGuiArchive)
#include "tst_gui_archive.moc"
