/*
 * Drives the Qt dialogs and the shell's open command for real and checks what the user or the
 * desktop would get. A box blocks inside its own modal loop, so those tests start a 10 ms timer
 * before the call; its lambda finds the active modal widget, reads it and closes it, and the
 * checks run once the call returns. The open tests look either for a file that a started script
 * leaves behind or for a URL in the shared recorder. That recorder handles the file scheme for the
 * whole class and is emptied before each test, and the working folder is put back after each one.
 */
#include "TestSupport.h"

#include "app/TQtDialogs.h"
#include "platform/Shell.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

/// Stands in for the desktop's document handler, so no real program opens during the test.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name as a string, so it must stay a slot that takes one
    // QUrl.
    void Open(const QUrl &url) { urls.append(url); }
};

class TestShell : public QObject
{
    Q_OBJECT
private:
    TUrlRecorder m_recorder;
    QString m_startFolder;

    static QString
    MakeExecutable(const TTestDir &dir, const QString &name, const QByteArray &content)
    {
        const QString path = dir.MakeFile(name, content);
        // Adds the owner's execute bits to those the file already has, so it stays readable and
        // writable.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
        return path;
    }

private slots:
    void initTestCase()
    {
        InitTestApplication();
        SetShell(nullptr);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "Open");
        // Opening a program moves the process into that program's folder, so cleanup() needs the
        // starting point to return to.
        m_startFolder = QDir::currentPath();
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init() { m_recorder.urls.clear(); }
    void cleanup() { QDir::setCurrent(m_startFolder); }

    void boxesShowFileNamesAsTheyAre_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("message") << 0;
        QTest::newRow("error") << 1;
        QTest::newRow("replace question") << 2;
    }
    void boxesShowFileNamesAsTheyAre()
    {
        QFETCH(int, kind);
        // A name that reads as markup must not hide the names after it or the line breaks.
        const QString text = QStringLiteral("удаляемые файлы:\r\r<!--a.txt\r<b>b.txt\r");
        QString shown;
        // Starts false, so a box whose label is never found fails the test.
        bool plain = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // This is the object name Qt itself gives the text label of a QMessageBox.
            if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                shown = label->text();
                plain = label->textFormat() == Qt::PlainText;
            }
            // Closing happens whether or not the label was found; otherwise the call that opened
            // the box would never return.
            box->reject();
        });
        poll.start();
        TQtDialogs dialogs;
        if (kind == 0)
            dialogs.MessageBox(text, QStringLiteral("Tavrix"), Mb::YesNo);
        else if (kind == 1)
            dialogs.ErrorBox(text);
        else
            dialogs.AskReplace(text, QStringLiteral("Замена файла"));
        QVERIFY(plain);
        QVERIFY(shown.contains(QStringLiteral("<!--a.txt")));
        QVERIFY(shown.contains(QStringLiteral("<b>b.txt")));
    }

    void runOrOpenQuestionHasItsThreeAnswers_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("Запустить") << "Запустить" << int(Mb::IdYes);
        QTest::newRow("Открыть") << "Открыть" << int(Mb::IdNo);
        QTest::newRow("Отмена") << "Отмена" << int(Mb::IdCancel);
        // "esc" matches no caption, so the lambda finds no button and presses the Escape key
        // instead.
        QTest::newRow("Escape") << "esc" << int(Mb::IdCancel);
    }
    void runOrOpenQuestionHasItsThreeAnswers()
    {
        QFETCH(QString, press);
        QFETCH(int, result);
        QStringList captions;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopped before the click, so the captions are collected once.
            poll.stop();
            QAbstractButton *chosen = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                captions.append(button->text());
                if (button->text() == press)
                    chosen = button;
            }
            if (chosen)
                chosen->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        poll.start();
        TQtDialogs dialogs;
        QCOMPARE(
            dialogs.AskRunScript(QStringLiteral("«x.sh» — сценарий"), QStringLiteral("Tavrix")),
            result);
        // Button order depends on the platform style, so the captions are compared sorted; "Отк"
        // sorts before "Отм".
        captions.sort();
        QCOMPARE(captions, QStringList({"Запустить", "Открыть", "Отмена"}));
    }

    void inputBoxIsWideEnoughForItsTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("archive name") << QStringLiteral("Введите имя файла") << QString();
        QTest::newRow("rename") << QStringLiteral("очень длинное имя файла для переименования.txt")
                                << QStringLiteral("Введите новое наименование");
    }
    void inputBoxIsWideEnoughForItsTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, prompt);
        int width = 0, needed = 0;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            width = box->width();
            // The title bar's own buttons and margins take about 120 px beside the text.
            needed =
                QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) +
                120;
            // Rejecting makes InputQuery return false, which the test expects.
            box->reject();
        });
        poll.start();
        TQtDialogs dialogs;
        QString value;
        QVERIFY(!dialogs.InputQuery(title, prompt, value));
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }

    void programStartsInItsOwnFolder()
    {
        TTestDir dir;
        const QString folder = dir.MakeDir(QStringLiteral("bin dir"));
        // The script writes to a temporary name and then renames it, so the ".out" file appears
        // complete and the wait below cannot read half of it.
        const QString program =
            MakeExecutable(dir, QStringLiteral("bin dir/run me"),
                           "#!/bin/sh\npwd > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
        QVERIFY(Shell().Open(program));
        QTRY_VERIFY(QFile::exists(program + QStringLiteral(".out")));
        QFile out(program + QStringLiteral(".out"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(out.readAll()).trimmed() + QLatin1Char('/'), folder);
        // Our own working folder follows, as an opened program's does.
        QCOMPARE(QDir::currentPath() + QLatin1Char('/'), folder);
        // An empty recorder shows the script was run directly and not handed to the desktop as a
        // document.
        QVERIFY(m_recorder.urls.isEmpty());
    }

    void documentGoesToTheDesktop_data()
    {
        QTest::addColumn<bool>("executableBits");
        QTest::newRow("plain document") << false;
        // Files on Windows volumes often carry execute bits; such a file is still a document.
        QTest::newRow("document with execute bits") << true;
    }
    void documentGoesToTheDesktop()
    {
        QFETCH(bool, executableBits);
        TTestDir dir;
        const QByteArray content = "\x89PNG not really a program";
        // The name holds a space and a "#". In a URL pasted together from text the "#" would start
        // a fragment and cut the name short.
        const QString path = executableBits
                                 ? MakeExecutable(dir, QStringLiteral("pic #1.png"), content)
                                 : dir.MakeFile(QStringLiteral("pic #1.png"), content);
        QVERIFY(Shell().Open(path));
        QCOMPARE(m_recorder.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    }
};

QTEST_MAIN(TestShell)
#include "tst_gui_shell.moc"
