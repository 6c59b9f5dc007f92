// The anchor of bench_startup: a bare Qt window whose only content is a tree view of the
// folder the program's left pane lists at start-up. Ends at the view's first paint.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

namespace {
class TFirstPaint : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        return false;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TFirstPaint painted;
    QStandardItemModel model(0, 4);
    const QFileInfoList entries =
        QDir(QStringLiteral("/")).entryInfoList(QDir::AllEntries | QDir::NoDot | QDir::Hidden);
    for (const QFileInfo &info : entries)
        model.appendRow({new QStandardItem(info.fileName()),
                         new QStandardItem(QString::number(info.size() / 1024)),
                         new QStandardItem(info.lastModified().toString()),
                         new QStandardItem(info.isDir() ? QStringLiteral("D") : QString())});
    QTreeView view;
    view.setModel(&model);
    view.resize(800, 600);
    view.viewport()->installEventFilter(&painted);
    QTimer::singleShot(20000, [] { std::_Exit(2); });
    view.show();
    return app.exec();
}
