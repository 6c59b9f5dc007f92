#include "panes/TDragSource.h"
#include "smb/SmbFolderReader.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>

namespace {
TDragSource::TRunner &Runner()
{
    static TDragSource::TRunner runner;
    return runner;
}

QUrl PathUrl(const QString &path)
{
    // A share path is a URL already, though not an encoded one; everything else is local.
    if (IsSmbPath(path))
        return SmbDesktopUrl(path);
    return QUrl::fromLocalFile(path);
}
} // namespace

QMimeData *TDragSource::MakeMimeData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : paths)
        urls.append(PathUrl(path));
    data->setUrls(urls);
    // Set after the URLs, which would otherwise leave no plain text of their own.
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

Qt::DropAction TDragSource::Execute(QObject *source, const QStringList &paths)
{
    // On the heap: once the drag has run, Qt frees the object itself.
    auto *drag = new QDrag(source);
    drag->setMimeData(MakeMimeData(paths));
    if (Runner()) {
        const Qt::DropAction action = Runner()(drag, Qt::CopyAction, Qt::CopyAction);
        delete drag;
        return action;
    }
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TDragSource::SetRunner(TRunner runner)
{
    Runner() = std::move(runner);
}
