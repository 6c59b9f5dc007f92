/*
 * Checks how errors are worded and shown, and how text is decoded and cut into lines. Guard and
 * GuardedConnect catch what a handler throws and hand its text, with a full stop where one is due,
 * to the dialogs set by SetDialogs. The tests put a recorder there, and as it is a local object
 * they take it out again before their first check, because a failing check leaves the function at
 * once.
 */
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/TextFile.h"

#include <QTest>

#include <cerrno>
#include <cstring>

namespace {
// Stands in for the real dialogs: it answers at once, so no test waits for a user, and keeps the
// error texts in the order they came.
class TRecorder : public TDialogs
{
public:
    QStringList errors;
    int MessageBox(const QString &, const QString &, int) override { return Mb::IdOk; }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override { errors << text; }
};

// Exists only to emit a signal with an argument for the GuardedConnect test.
class TSender : public QObject
{
    Q_OBJECT
signals:
    void Said(const QString &text);
};
} // namespace

class TestErrors : public QObject
{
    Q_OBJECT
private slots:
    // The last character decides by its place in the character table: a full stop is added when it
    // sorts after "." itself. "!" and ")" sort before it and get none; "/" comes right after it,
    // so "/tmp/" becomes "/tmp/.".
    void fullStopAfterLettersNotAfterPunctuation_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Нет доступа"
                                << "Нет доступа.";
        QTest::newRow("digit") << "Error 5"
                               << "Error 5.";
        QTest::newRow("already") << "Done."
                                 << "Done.";
        QTest::newRow("exclamation sorts before") << "Внимание!"
                                                  << "Внимание!";
        QTest::newRow("closing parenthesis sorts before") << "(x)"
                                                          << "(x)";
        QTest::newRow("slash sorts after") << "/tmp/"
                                           << "/tmp/.";
        // No last character, hence nothing to add.
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopAfterLettersNotAfterPunctuation()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(StandardErrorText(message), shown);
    }

    void systemReasonsReadInRussian_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("full disk") << ENOSPC << "Нет места на устройстве";
        QTest::newRow("time-out") << ETIMEDOUT << "Время ожидания соединения истекло";
        QTest::newRow("refused") << ECONNREFUSED << "В соединении отказано";
        QTest::newRow("read-only") << EROFS << "Файловая система только для чтения";
        QTest::newRow("no access") << EACCES << "Нет доступа";
        QTest::newRow("io") << EIO << "Ошибка ввода-вывода";
    }
    void systemReasonsReadInRussian()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(SystemErrorText(number), text);
    }
    // Numbers without a wording of their own fall back to strerror followed by the number. Both
    // ends are checked separately against strerror and ENOTBLK, so the test holds in any language
    // of the system.
    void aRareReasonKeepsTheSystemsTextAndNumber()
    {
        const QString text = SystemErrorText(ENOTBLK);
        QVERIFY2(text.endsWith(QStringLiteral("(ошибка %1)").arg(ENOTBLK)), qPrintable(text));
        QVERIFY2(text.startsWith(QString::fromLocal8Bit(std::strerror(ENOTBLK))), qPrintable(text));
    }
    void guardTurnsErrorsIntoTheErrorBoxAndGoesOn()
    {
        TRecorder recorder;
        SetDialogs(&recorder);
        bool after = false;
        Guard([] { throw ETavrixError(QStringLiteral("Не удается открыть файл")); });
        Guard([] { throw std::runtime_error("plain"); });
        // Reached only if neither exception above got out of Guard.
        Guard([&] { after = true; });
        SetDialogs(nullptr);
        QCOMPARE(recorder.errors, (QStringList{QStringLiteral("Не удается открыть файл."),
                                               QStringLiteral("plain.")}));
        QVERIFY(after);
    }

    void guardedConnectionsPassTheArgumentsAndCatchWhatTheHandlerThrows()
    {
        TRecorder recorder;
        SetDialogs(&recorder);
        TSender sender;
        QStringList seen;
        // Throws after noting the name. Qt does not support an exception that leaves a slot, so
        // the guard has to catch it before control returns to the signal.
        GuardedConnect(&sender, &TSender::Said, &sender, [&](const QString &name) {
            seen << name;
            if (name == QLatin1String("bad"))
                throw ETavrixError(QStringLiteral("Нет доступа"));
        });
        bool bare = false;
        // A handler without parameters must fit a signal that has one; it runs although the other
        // handler has just failed.
        GuardedConnect(&sender, &TSender::Said, &sender, [&] { bare = true; });
        emit sender.Said(QStringLiteral("bad"));
        // Sent after the failure, to show that the connection is still in place.
        emit sender.Said(QStringLiteral("good"));
        SetDialogs(nullptr);
        QCOMPARE(seen, (QStringList{QStringLiteral("bad"), QStringLiteral("good")}));
        QCOMPARE(recorder.errors, QStringList{QStringLiteral("Нет доступа.")});
        QVERIFY(bare);
    }

    void linesAndEncodings()
    {
        // All three line ends count: "\r\n" as one, and "\n" and "\r" alone.
        QCOMPARE(SplitLines(QStringLiteral("a\r\nb\nc\rd")), (QStringList{"a", "b", "c", "d"}));
        // A line end closes its line and does not open another: two of them give "a" and one empty
        // line, not a third.
        QCOMPARE(SplitLines(QStringLiteral("a\r\n\r\n")), (QStringList{"a", ""}));
        QCOMPARE(SplitLines(QString()), QStringList());
        QCOMPARE(DecodeText(QByteArray("\xd0\x9f\xd1\x80\xd0\xb8")), QStringLiteral("При"));
        // These bytes are not valid UTF-8 and are read as Windows-1251. Ё and ё are included
        // because they lie outside the run of the other Russian letters there.
        QCOMPARE(DecodeText(QByteArray("\xcf\xf0\xe8 \xb8\xa8")), QStringLiteral("При ёЁ"));
        // The byte order mark selects UTF-16 and its byte order and does not appear in the result.
        QCOMPARE(DecodeText(QByteArray("\xff\xfe\x1f\x04\x40\x04", 6)), QStringLiteral("Пр"));
        QCOMPARE(DecodeText(QByteArray("\xfe\xff\x04\x1f\x04\x40", 6)), QStringLiteral("Пр"));
        // The length is given because the data holds zero bytes, at which a plain literal would
        // end: 2 bytes of mark and 4 characters of 2 bytes make 10. The literal is split so that
        // the "a" is not taken as a further digit of "\xfe".
        QCOMPARE(SplitLines(DecodeText(QByteArray("\xff\xfe"
                                                  "a\0\r\0\n\0b\0",
                                                  10))),
                 (QStringList{"a", "b"}));
    }
};

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_core_errors.moc"
