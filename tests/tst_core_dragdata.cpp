// What a drag of files carries and what a drop gives back: names are bytes, and one that is
// not valid UTF-8 must come back as the same bytes, never as a look-alike name of another file.
#include "panes/TDragSource.h"
#include "platform/NativeName.h"

#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

class TestDragData : public QObject
{
    Q_OBJECT

private slots:
    void namesComeBackAsTheirBytes()
    {
        const QString foreign = NameFromNative(QByteArray("/data/bad\xff name%.txt"));
        const QString plain = QStringLiteral("/data/Отчёт #1.txt");
        const std::unique_ptr<QMimeData> data(TDragSource::MakeMimeData({foreign, plain}));
        QCOMPARE(TDragSource::DroppedPaths(data.get()), (QStringList{foreign, plain}));
        QCOMPARE(NativeName(TDragSource::DroppedPaths(data.get()).front()),
                 QByteArray("/data/bad\xff name%.txt"));
        // As text only the name that text can spell.
        QCOMPARE(data->text(), plain);
    }

    void archiveEntriesGoOnlyToOurPanes()
    {
        // A real zip, so that its entries are inside an archive; another program must not be
        // handed their paths, which name no file.
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("a.zip"));
        QFile note(dir.filePath(QStringLiteral("n.txt")));
        QVERIFY(note.open(QIODevice::WriteOnly) && note.write("x") == 1);
        note.close();
        QProcess pack;
        pack.setWorkingDirectory(dir.path());
        pack.start(QStringLiteral("zip"), {QStringLiteral("-q"), zip, QStringLiteral("n.txt")});
        QVERIFY(pack.waitForFinished() && pack.exitCode() == 0);
        const QString entry = zip + QStringLiteral("/n.txt");
        const std::unique_ptr<QMimeData> data(TDragSource::MakeMimeData({entry}));
        QVERIFY(!data->hasUrls());
        QVERIFY(!data->hasText());
        QCOMPARE(TDragSource::DroppedPaths(data.get()), QStringList{entry});
        // The archive itself is a file like any.
        const std::unique_ptr<QMimeData> whole(TDragSource::MakeMimeData({zip}));
        QCOMPARE(whole->urls(), QList<QUrl>{QUrl::fromLocalFile(zip)});
        QCOMPARE(TDragSource::DroppedPaths(whole.get()), QStringList{zip});
    }

    void dropsFromOtherPrograms_data()
    {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("two lines") << QByteArray("file:///a/b.txt\r\nfile:///c%20d\r\n")
                                   << QStringList{"/a/b.txt", "/c d"};
        QTest::newRow("localhost") << QByteArray("file://localhost/x") << QStringList{"/x"};
        QTest::newRow("comment and other host")
            << QByteArray("# dragged\nfile://elsewhere/x\nfile:///y\n") << QStringList{"/y"};
        QTest::newRow("not a file") << QByteArray("http://example.invalid/z\n") << QStringList{};
    }
    void dropsFromOtherPrograms()
    {
        QFETCH(QByteArray, uriList);
        QFETCH(QStringList, paths);
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), uriList);
        QCOMPARE(TDragSource::DroppedPaths(&data), paths);
    }
};

QTEST_GUILESS_MAIN(TestDragData)
#include "tst_core_dragdata.moc"
