#include "panes/TDragSource.h"
#include "folders/Folders.h"
#include "platform/NativeName.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>

namespace {
// Paths that only Tavrix's panes can take (entries inside an archive), one per line, as bytes.
constexpr char OwnPathsType[] = "application/x-tavrix-paths";

TDragSource::TRunner &Runner()
{
    static TDragSource::TRunner runner;
    return runner;
}

// One line of text/uri-list. A local name is percent-encoded from its bytes, so a name that is
// not valid UTF-8 reaches the drop as the same bytes, not as another name that looks alike.
QByteArray UriListEntry(const QString &path)
{
    // A path of a network system is a URL already, though not an encoded one.
    if (PathMayWait(path))
        return FolderSystemFor(path)->DesktopUrl(path).toEncoded();
    return "file://" + NativeName(path).toPercentEncoding("/");
}
} // namespace

QMimeData *TDragSource::MakeMimeData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QByteArray uriList;
    QStringList text;
    QByteArray own;
    for (const QString &path : paths) {
        // An entry inside an archive is no file another program could open: only our own panes
        // take it, by a type of ours.
        if (PathInArchive(path)) {
            own += NativeName(path) + '\n';
            continue;
        }
        uriList += UriListEntry(path) + "\r\n";
        // As text such a name would spell another file's name; only the URL can carry it.
        if (!HasForeignBytes(path))
            text.append(path);
    }
    if (!own.isEmpty())
        data->setData(QLatin1String(OwnPathsType), own);
    if (!uriList.isEmpty()) {
        data->setData(QStringLiteral("text/uri-list"), uriList);
        data->setText(text.join(QLatin1Char('\n')));
    }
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

QStringList TDragSource::DroppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QByteArray &line : data->data(QLatin1String(OwnPathsType)).split('\n'))
        if (!line.isEmpty())
            paths.append(NameFromNative(line));
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
    if (list.isEmpty()) {
        if (!paths.isEmpty())
            return paths;
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        return paths;
    }
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (!line.startsWith("file:"))
            continue;
        QByteArray rest = line.mid(5);
        // file:///path, or file://localhost/path; a file on another host is not ours to take.
        if (rest.startsWith("//")) {
            const qsizetype slash = rest.indexOf('/', 2);
            const QByteArray host = slash < 0 ? rest.mid(2) : rest.mid(2, slash - 2);
            if (slash < 0 || (!host.isEmpty() && host != "localhost"))
                continue;
            rest = rest.mid(slash);
        }
        if (!rest.startsWith('/'))
            continue;
        paths.append(NameFromNative(QByteArray::fromPercentEncoding(rest)));
    }
    return paths;
}
