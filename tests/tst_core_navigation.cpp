/*
 * Checks the rules behind a pane's navigation as plain functions and values, without a window.
 * Most tests feed a table of inputs to one function, for typed home paths, the way up, key
 * commands and menu texts, and compare the result. The folder trail is the one with state: its
 * test is a single sequence in which each step builds on the visits before it. The last test looks
 * at the data a drag offers to other programs.
 */
#include "panes/PaneNavigation.h"
#include "panes/TDragSource.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <memory>

class TestNavigationCore : public QObject
{
    Q_OBJECT
private slots:
    void homeInATypedPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        QTest::newRow("home") << "~"
                              << "/home/u";
        QTest::newRow("below home") << "~/x/y"
                                    << "/home/u/x/y";
        // The slash after the tilde is kept, so a path typed as a folder stays one.
        QTest::newRow("home with slash") << "~/"
                                         << "/home/u/";
        // Only a tilde that is the whole text or stands before a slash means home; a name after it
        // leaves the text as typed.
        QTest::newRow("another user's home stays") << "~bob/x"
                                                   << "~bob/x";
        QTest::newRow("tilde inside stays") << "/a/~/b"
                                            << "/a/~/b";
        QTest::newRow("plain path") << "/tmp"
                                    << "/tmp";
    }
    void homeInATypedPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QCOMPARE(ExpandHome(typed, QStringLiteral("/home/u")), path);
        // A home that ends in a slash must not double it: "~/x/y" with "/home/u/" is still
        // "/home/u/x/y". The other rows do not join anything to the home, so they are left out.
        if (typed.startsWith(QLatin1String("~/")))
            QCOMPARE(ExpandHome(typed, QStringLiteral("/home/u/")), path);
        // The same rule at its edge: with the root as home the result is "/x" and not "//x".
        QCOMPARE(ExpandHome(QStringLiteral("~/x"), QStringLiteral("/")), QStringLiteral("/x"));
    }

    void folderTrailGoesBackAndForwardFiftyDeep()
    {
        TFolderTrail trail;
        // An empty trail has no target in either direction; the answer is an empty string and
        // callers can ask without checking first.
        QVERIFY(trail.Target(-1).isEmpty());
        // "/b/" is visited twice in a row and recorded once, so going back does not seem to do
        // nothing.
        for (const char *f : {"/a/", "/b/", "/b/", "/c/"})
            trail.Visit(QString::fromLatin1(f));
        QCOMPARE(trail.Folders(), (QStringList{"/a/", "/b/", "/c/"}));
        // Offsets count from the current folder. The trail stands at index 2, so -2 is the first
        // entry and +1 lies past the end.
        QCOMPARE(trail.Target(-2), QStringLiteral("/a/"));
        QVERIFY(trail.Target(1).isEmpty());
        trail.Step(-2);
        QCOMPARE(trail.Current(), 0);
        QCOMPARE(trail.Target(1), QStringLiteral("/b/"));
        trail.Step(-1); // nothing before the first
        QCOMPARE(trail.Current(), 0);
        // A new folder after going back: what was ahead is gone.
        trail.Visit(QStringLiteral("/d/"));
        QCOMPARE(trail.Folders(), (QStringList{"/a/", "/d/"}));
        QVERIFY(trail.Target(1).isEmpty());

        // 60 visits on top of the two folders make 62, more than the trail keeps. The oldest drop
        // out: /a/, /d/ and /f0/ to /f9/ go, and /f10/ to /f59/ remain.
        for (int i = 0; i < 60; ++i)
            trail.Visit(QStringLiteral("/f%1/").arg(i));
        QCOMPARE(trail.Folders().size(), TFolderTrail::kDepth);
        QCOMPARE(trail.Folders().first(), QStringLiteral("/f10/"));
        // The current index moves along when entries fall off the front, so it still points at the
        // newest folder.
        QCOMPARE(trail.Current(), TFolderTrail::kDepth - 1);
        // The farthest step back that is still valid reaches the first entry kept.
        QCOMPARE(trail.Target(-(TFolderTrail::kDepth - 1)), QStringLiteral("/f10/"));
    }

    void cutAfterPreviousSlash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("up");
        // A slash at the very end does not count: "/dir/sub/" and "/dir/sub" both give "/dir/".
        QTest::newRow("folder with slash") << "/dir/sub/"
                                           << "/dir/";
        QTest::newRow("folder typed without slash") << "/dir/sub"
                                                    << "/dir/";
        QTest::newRow("first level") << "/dir/"
                                     << "/";
        QTest::newRow("first level without slash") << "/dir"
                                                   << "/";
        // Going up from the root gives the root again, and a text without a slash comes back
        // unchanged. A caller can tell by the equal result that there is nowhere to go.
        QTest::newRow("root stays") << "/"
                                    << "/";
        QTest::newRow("no slash at all") << "dir"
                                         << "dir";
        QTest::newRow("empty") << ""
                               << "";
        // The cut works on the text alone, so a share's address goes up to its host in the same
        // way.
        QTest::newRow("share to host") << "smb://host/share/"
                                       << "smb://host/";
    }
    void cutAfterPreviousSlash()
    {
        QFETCH(QString, path);
        QFETCH(QString, up);
        QCOMPARE(CutAfterPreviousSlash(path), up);
    }

    void paneKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<TPaneKey>("command");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << TPaneKey::GoUp;
        QTest::newRow("Enter") << int(Qt::Key_Return) << TPaneKey::Open;
        // Qt reports the Enter key of the keypad under another code than the main one, so both
        // need an entry.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << TPaneKey::Open;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << TPaneKey::Delete;
        QTest::newRow("F1") << int(Qt::Key_F1) << TPaneKey::Help;
        QTest::newRow("F2") << int(Qt::Key_F2) << TPaneKey::EditLabel;
        QTest::newRow("F3") << int(Qt::Key_F3) << TPaneKey::QuickView;
        QTest::newRow("F4") << int(Qt::Key_F4) << TPaneKey::Search;
        QTest::newRow("F5") << int(Qt::Key_F5) << TPaneKey::Copy;
        QTest::newRow("F6") << int(Qt::Key_F6) << TPaneKey::ViewAsText;
        QTest::newRow("F7") << int(Qt::Key_F7) << TPaneKey::NewFolder;
        QTest::newRow("F8") << int(Qt::Key_F8) << TPaneKey::Delete;
        QTest::newRow("F9") << int(Qt::Key_F9) << TPaneKey::Terminal;
        // Keys without a command give None. These rows fail when somebody binds one of them
        // without updating the table.
        QTest::newRow("F10 is free") << int(Qt::Key_F10) << TPaneKey::None;
        QTest::newRow("Insert is free") << int(Qt::Key_Insert) << TPaneKey::None;
        QTest::newRow("a letter") << int(Qt::Key_A) << TPaneKey::None;
    }
    void paneKeys()
    {
        QFETCH(int, key);
        QFETCH(TPaneKey, command);
        // Called without modifiers here; the next test passes them as the second argument.
        QCOMPARE(PaneKeyCommand(key), command);
    }

    void shiftedPaneKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<TPaneKey>("command");
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << TPaneKey::Move;
        QTest::newRow("Shift+Delete")
            << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << TPaneKey::DeleteForGood;
        // Control does not change the command of F5, while Shift turns the same key from Copy to
        // Move.
        QTest::newRow("Ctrl+F5 copies as ever")
            << int(Qt::Key_F5) << int(Qt::ControlModifier) << TPaneKey::Copy;
        // Shift matters for the keys that have a second command and is ignored for F6.
        QTest::newRow("Shift+F6 views as text")
            << int(Qt::Key_F6) << int(Qt::ShiftModifier) << TPaneKey::ViewAsText;
    }
    void shiftedPaneKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(TPaneKey, command);
        QCOMPARE(PaneKeyCommand(key, Qt::KeyboardModifiers(modifiers)), command);
    }

    void menuTextDoublesAmpersands()
    {
        // Menus take a single ampersand as the mark of a shortcut letter and show a doubled one as
        // itself. Each is doubled on its own, so two in the path become four.
        QCOMPARE(MenuText(QStringLiteral("/a&b/&&c/")), QStringLiteral("/a&&b/&&&&c/"));
        QCOMPARE(MenuText(QStringLiteral("/plain/")), QStringLiteral("/plain/"));
    }

    void dragDataOffersUrlsAndPlainPaths()
    {
        // Names that break a careless URL: a space, a '#' that would start a fragment, a '%' that
        // would start an escape, and letters outside ASCII.
        const QStringList paths = {QStringLiteral("/data/a b.txt"), QStringLiteral("/data/#1%.txt"),
                                   QStringLiteral("/data/Отчёт.doc")};
        // The caller owns the returned object; the unique_ptr frees it even when a check below
        // leaves the function early.
        const std::unique_ptr<QMimeData> data(TDragSource::MakeMimeData(paths));
        QList<QUrl> expected;
        for (const QString &p : paths)
            expected.append(QUrl::fromLocalFile(p));
        QCOMPARE(data->urls(), expected);
        QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
        // The uri-list is percent-encoded file:// URLs, CR LF after each.
        const QByteArray list = data->data(QStringLiteral("text/uri-list"));
        QVERIFY2(list.startsWith("file:///data/a%20b.txt\r\nfile:///data/%231%25.txt\r\n"),
                 list.constData());
        // The plain text holds the paths as they are, unescaped and one to a line, for targets
        // that take text and no URLs.
        QCOMPARE(data->text(), paths.join(QLatin1Char('\n')));
        QVERIFY(data->hasFormat(QStringLiteral("text/plain")));
    }
};

QTEST_GUILESS_MAIN(TestNavigationCore)
#include "tst_core_navigation.moc"
