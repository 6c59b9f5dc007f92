/*
 * Runs TIniFile against real ini files in one temporary folder: reading strings and booleans,
 * falling back to a default, and writing a value without disturbing the other lines. A test puts
 * bytes into the file, builds a TIniFile on its path and compares either the value it gives or the
 * file's bytes afterwards. The tables feed one test body row by row. Nearly all the tests use the
 * same file name, so each first writes the contents it needs and none depends on what an earlier
 * one left.
 */
#include "CoreSupport.h"
#include "platform/Errors.h"
#include "settings/TIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

class TestSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QStringLiteral(TAVRIX_TEST_TMP "/ini-XXXXXX")};
    // The name is the same on every call, so new content takes the place of the old;
    // oneLoadReadsOneStateOfTheFile uses this to change the file behind an open TIniFile.
    QString Write(const QByteArray &content)
    {
        return CoreSupport::MakeFile(m_dir.path() + QStringLiteral("/Tavrix.ini"), content);
    }
    static QByteArray Read(const QString &path) { return CoreSupport::ReadAll(path); }

private slots:
    // The test passes "def" as the default, so an expected "def" means that the key must not be
    // found.
    void readsWithProfileRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("[Exts]\r\nText=.txt\r\n") << "Exts"
                               << "Text"
                               << ".txt";
        // File and caller spell both names differently, so neither side's case may matter.
        QTest::newRow("case-insensitive names") << QByteArray("[eXTs]\nTEXT=.log\n") << "Exts"
                                                << "text"
                                                << ".log";
        QTest::newRow("blanks trimmed")
            << QByteArray("  [ Exts ]  \n  Text  =   .a.b   \n") << "Exts"
            << "Text"
            << ".a.b";
        // The value in the file is "".x"" and loses just its outer pair of quotes, which leaves
        // ".x" with quotes still around it.
        QTest::newRow("one pair of quotes") << QByteArray("[Exts]\nText=\"\".x\"\"\n") << "Exts"
                                            << "Text"
                                            << "\".x\"";
        QTest::newRow("single quotes") << QByteArray("[Exts]\nText='.x'\n") << "Exts"
                                       << "Text"
                                       << ".x";
        // [Exts] is there but empty; a key of the same name in [Sets] must not stand in for it.
        QTest::newRow("other section not read")
            << QByteArray("[Sets]\nText=.no\n[Exts]\n") << "Exts"
            << "Text"
            << "def";
        QTest::newRow("missing key") << QByteArray("[Exts]\nImage=.png\n") << "Exts"
                                     << "Text"
                                     << "def";
        QTest::newRow("first of two") << QByteArray("[Exts]\nText=1\nText=2\n") << "Exts"
                                      << "Text"
                                      << "1";
        // The first [Exts] has no Text, so the search has to go on past [Sets], without taking its
        // .no, to the second section of that name.
        QTest::newRow("section given twice")
            << QByteArray("[Exts]\nImage=.png\n[Sets]\nText=.no\n[EXTS]\nText=.t\n") << "Exts"
            << "Text"
            << ".t";
        // "[Exts" has no closing bracket and so opens no section; the Text=.t below it belongs to
        // none and .u is found instead.
        QTest::newRow("garbage lines ignored")
            << QByteArray("\x01\x02 nonsense\n[Exts\nText=.t\n[Exts]\nText=.u\n") << "Exts"
            << "Text"
            << ".u";
    }
    void readsWithProfileRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TIniFile ini(Write(content));
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("def")), expected);
    }

    // An overlong value is shortened without an error: of 3000 characters the first read gives
    // 2047, not the default.
    void longValuesAreCut()
    {
        TIniFile ini(Write("[Exts]\nText=" + QByteArray(3000, 'x') + "\n"));
        QCOMPARE(ini.ReadString(QStringLiteral("Exts"), QStringLiteral("Text"), QString()).size(),
                 2047);
    }

    // none.ini is never created; neither the constructor nor a read may throw for it.
    void missingFileGivesDefaults()
    {
        TIniFile ini(m_dir.path() + QStringLiteral("/none.ini"));
        QCOMPARE(
            ini.ReadString(QStringLiteral("Exts"), QStringLiteral("Video"), QStringLiteral(".avi")),
            QStringLiteral(".avi"));
        QCOMPARE(ini.ReadBool(QStringLiteral("Sets"), QStringLiteral("CopywithOS"), true), true);
    }

    // Where the number should decide, the default is the opposite of the expected result, so a
    // value wrongly taken for unreadable fails the row.
    void booleans_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("1") << false << true;
        QTest::newRow("0") << QByteArray("0") << true << false;
        QTest::newRow("2") << QByteArray("2") << false << true;
        QTest::newRow("0x0") << QByteArray("0x0") << true << false;
        // Hexadecimal 1F is 31, so true; a decimal reading that stopped at the X would see 0 and
        // give false.
        QTest::newRow("0X1F") << QByteArray("0X1F") << false << true;
        // Text that is no number gives the default back, whichever it is, hence the two rows.
        QTest::newRow("yes is default") << QByteArray("yes") << true << true;
        QTest::newRow("yes is default false") << QByteArray("yes") << false << false;
        // The prefix without a digit after it does not count as zero; the default holds.
        QTest::newRow("0x alone") << QByteArray("0x") << true << true;
        QTest::newRow("-1") << QByteArray("-1") << false << true;
        QTest::newRow("empty") << QByteArray("") << true << true;
    }
    void booleans()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, def);
        QFETCH(bool, expected);
        TIniFile ini(Write("[Sets]\nCopywithOS=" + value + "\n"));
        QCOMPARE(ini.ReadBool(QStringLiteral("Sets"), QStringLiteral("copywithos"), def), expected);
    }

    void writerKeepsEveryOtherLine()
    {
        const QString path =
            Write("; my notes\r\n[Exts]\r\nText=.txt\r\nCustom=keep me\r\n\r\n[Other]\r\nx=1\r\n");
        TIniFile ini(path);
        // The names match in any case and the line is replaced where it stands. The key takes the
        // caller's spelling, TEXT, while the header stays [Exts].
        ini.WriteString(QStringLiteral("exts"), QStringLiteral("TEXT"), QStringLiteral(".log"));
        // A new key goes after the last filled line of its section, so Video lands below Custom
        // and above the blank line.
        ini.WriteString(QStringLiteral("Exts"), QStringLiteral("Video"), QStringLiteral(".avi"));
        // No [Sets] exists yet, so the section is added at the end of the file; false is stored as
        // 0.
        ini.WriteBool(QStringLiteral("Sets"), QStringLiteral("CopywithOS"), false);
        QCOMPARE(
            Read(path),
            QByteArray("; my notes\r\n[Exts]\r\nTEXT=.log\r\nCustom=keep me\r\nVideo=.avi\r\n\r\n"
                       "[Other]\r\nx=1\r\n[Sets]\r\nCopywithOS=0\r\n"));
        // The default is true, so false can only come from the line just written.
        QCOMPARE(ini.ReadBool(QStringLiteral("Sets"), QStringLiteral("CopywithOS"), true), false);
    }

    void oneLoadReadsOneStateOfTheFile()
    {
        const QString path = Write("[Exts]\nText=.a\nVideo=.v\n");
        TIniFile ini(path);
        QCOMPARE(ini.ReadString(QStringLiteral("Exts"), QStringLiteral("Text"), {}), ".a");
        // Changed by another program midway: this load's keys still come from what it read.
        Write("[Exts]\nText=.b\nVideo=.w\n");
        QCOMPARE(ini.ReadString(QStringLiteral("Exts"), QStringLiteral("Video"), {}), ".v");
        // A new object on the same path reads the file afresh and sees the change.
        QCOMPARE(TIniFile(path).ReadString(QStringLiteral("Exts"), QStringLiteral("Video"), {}),
                 ".w");
        // A write starts from the file as it is now, and later reads see the file written.
        ini.WriteString(QStringLiteral("Exts"), QStringLiteral("Audio"), QStringLiteral(".m"));
        // .b and .w survive, so the write did not put back the older .a and .v. The file had bare
        // \n endings and comes out with \r\n on every line.
        QCOMPARE(Read(path), QByteArray("[Exts]\r\nText=.b\r\nVideo=.w\r\nAudio=.m\r\n"));
        QCOMPARE(ini.ReadString(QStringLiteral("Exts"), QStringLiteral("Text"), {}), ".b");
        QCOMPARE(ini.ReadString(QStringLiteral("exts"), QStringLiteral("AUDIO"), {}), ".m");
    }

    void failedWriteSaysUnableToWrite()
    {
        // The permissions set below do not stop root, so no error would come.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir(QStringLiteral(TAVRIX_TEST_TMP "/ro-XXXXXX"));
        // The owner may list and enter the folder but not create a file in it, which makes the
        // write fail with EACCES.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString path = dir.path() + QStringLiteral("/Tavrix.ini");
        TIniFile ini(path);
        try {
            ini.WriteString(QStringLiteral("Exts"), QStringLiteral("Text"), QStringLiteral(".t"));
            QFAIL("no error");
        } catch (const ETavrixError &e) {
            QCOMPARE(e.Message(), QStringLiteral("Unable to write to %1: %2")
                                      .arg(path, SystemErrorText(EACCES)));
        }
        // Write permission is given back before dir goes out of scope and removes the folder.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_core_settings.moc"
