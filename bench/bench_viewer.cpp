// Views 200 pictures of 4000x3000 pixels one after another in the real window, then a 100 MB
// text file (refused), then plays a video for 5 s, and prints the program's memory: the peak,
// and the resident size after the first and after the last picture.
//
//   bench_viewer [picture count, default 200]

#include "ViewerFixtures.h"
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "platform/Dialogs.h"
#include "viewer/TImageView.h"
#include "viewer/TViewerPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

long StatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

double InMb(long kb)
{
    return kb / 1024.0;
}

// The refused text's message box is answered at once.
class TQuietDialogs : public TDialogs
{
public:
    QStringList messages;
    int MessageBox(const QString &text, const QString &, int) override
    {
        messages << text;
        return Mb::IdOk;
    }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override { messages << text; }
    bool SelectFolder(const QString &, const QString &, bool, QString &) override { return false; }
    bool ChoosePath(QString &) override { return false; }
    int AskReplace(const QString &, const QString &) override { return Mb::IdCancel; }
};

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const QString base = QDir::currentPath() + QStringLiteral("/bench-data");
    const QString folder = base + QStringLiteral("/viewer/");
    const QString programDir = base + QStringLiteral("/program");
    QDir().mkpath(folder);
    QDir().mkpath(programDir);
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir));

    std::printf("making %d pictures of 4000x3000 in %s ...\n", count, qPrintable(folder));
    {
        QImage picture(4000, 3000, QImage::Format_RGB32);
        QPainter p(&picture);
        for (int y = 0; y < 3000; y += 100)
            for (int x = 0; x < 4000; x += 100)
                p.fillRect(x, y, 100, 100, QColor((x / 16) % 256, (y / 12) % 256, (x + y) % 256));
        p.end();
        const QString first = folder + QStringLiteral("pic0.jpg");
        if (!QFile::exists(first) && !picture.save(first, "JPEG", 85))
            return 2;
        for (int i = 1; i < count; ++i) {
            const QString name = folder + QStringLiteral("pic%1.jpg").arg(i);
            if (!QFile::exists(name))
                QFile::copy(first, name);
        }
    }
    const QString text = folder + QStringLiteral("big.txt");
    {
        QFile f(text);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(100LL * 1024 * 1024))
            return 2;
    }
    const QString video = folder + QStringLiteral("clip.avi");
    {
        QFile f(video);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(ViewerFixtures::MakeAvi(QSize(320, 240), 60)) < 0)
            return 2;
    }

    InitApplication();
    TQuietDialogs dialogs;
    SetDialogs(&dialogs);
    CreateForms();
    MainForm->resize(1000, 700);
    MainForm->show();
    Settle();
    MainForm->RightPC->setCurrentIndex(1);
    Settle();
    const long start = StatusKb("VmRSS:");

    TViewerPage &viewer = MainForm->ViewerPage();
    long afterFirst = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        MainForm->ViewFile(folder + QStringLiteral("pic%1.jpg").arg(i));
        Settle();
        if (i == 0)
            afterFirst = StatusKb("VmRSS:");
    }
    const double picturesMs = t.nsecsElapsed() / 1e6;
    const long afterLast = StatusKb("VmRSS:");
    const bool picturesShown = viewer.ViewImage->Picture().size() == QSize(4000, 3000);

    MainForm->ViewFile(text);
    Settle();
    const bool refused = dialogs.messages.contains(
        QStringLiteral("Файл слишком велик, для просмотра его как текст"));

    bool opened = false;
    {
        QEventLoop loop;
        QObject::connect(&viewer, &TViewerPage::OpenFinished, &loop, [&](const QString &, bool ok) {
            opened = ok;
            loop.quit();
        });
        QTimer::singleShot(8000, &loop, &QEventLoop::quit);
        MainForm->ViewFile(video);
        loop.exec();
    }
    if (opened) {
        QElapsedTimer play;
        play.start();
        while (play.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const qint64 position = viewer.MediaPlayer1->position();
    const long end = StatusKb("VmRSS:");
    const long peak = StatusKb("VmHWM:");

    std::printf("pictures viewed:               %d in %.0f ms (%.1f ms each)\n", count, picturesMs,
                picturesMs / count);
    std::printf("resident at start:             %.1f MB\n", InMb(start));
    std::printf("resident after first picture:  %.1f MB\n", InMb(afterFirst));
    std::printf("resident after last picture:   %.1f MB (growth %.1f MB, goal < 20 MB)\n",
                InMb(afterLast), InMb(afterLast - afterFirst));
    std::printf("100 MB text refused:           %s\n", refused ? "yes" : "NO");
    std::printf("video played:                  %s, position %lld ms after 5 s\n",
                opened ? "yes" : "NO", static_cast<long long>(position));
    std::printf("resident at the end:           %.1f MB\n", InMb(end));
    std::printf("peak memory of program:        %.1f MB (goal < 300 MB)\n", InMb(peak));
    FreeForms();
    const bool ok =
        picturesShown && refused && peak < 300 * 1024 && afterLast - afterFirst < 20 * 1024;
    return ok ? 0 : 1;
}
