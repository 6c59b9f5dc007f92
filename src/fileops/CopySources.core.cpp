/*
 * Turns path lists into the zero-terminated text the copier takes and back, picks the dropped
 * names a folder may receive, and words the replace question. SourceListNames reads a text without
 * a zero as one path, while MakeSourceList ends even a single name with one. Only
 * AcceptDroppedNames looks at the file system.
 */
#include "fileops/CopySources.h"
#include "fileops/TCopyJob.h"
#include "platform/NativeName.h"

#include <QLocale>

QStringList SourceListNames(const QString &source)
{
    if (!source.contains(QChar(0)))
        return source.isEmpty() ? QStringList() : QStringList{source};
    QStringList names;
    QString name;
    for (const QChar c : source) {
        if (c != QChar(0)) {
            name += c;
            continue;
        }
        // The double-zero end of a list handed over in the shell's form is no name.
        if (!name.isEmpty())
            names.append(name);
        name.clear();
    }
    return names;
}

QString MakeSourceList(const QStringList &names)
{
    QString list;
    for (const QString &name : names)
        list += name + QChar(0);
    return list;
}

QString LastFolderName(const QString &path)
{
    QString result = path;
    // Starts one before the last character, so a closing "/" is not taken for the separator:
    // "/a/b/" matches at 2, keeps "b/", and the chop below leaves "b".
    for (qsizetype i = path.size() - 2; i >= 0; --i) {
        if (path.at(i) == QLatin1Char('/')) {
            result = path.mid(i + 1);
            break;
        }
    }
    if (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QStringList AcceptDroppedNames(const QStringList &names, const QString &target)
{
    QStringList accepted;
    for (const QString &name : names) {
        // A file is held back only by a file of its name, a folder only by a folder; a name that
        // is neither is dropped.
        if (NativeIsFile(name)) {
            if (!NativeIsFile(target + name.section(QLatin1Char('/'), -1)))
                accepted.append(name);
        } else if (NativeIsDir(name)) {
            if (!NativeIsDir(target + LastFolderName(name)))
                accepted.append(name);
        }
    }
    return accepted;
}

QString OverwriteQuestionText(const TCopyConflict &conflict)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // A link is described by what it names, and says that it is a link.
    auto describe = [&](qint64 size, const QDateTime &time, bool link) {
        if (link && size < 0)
            return QStringLiteral("символьная ссылка на несуществующий файл");
        return QStringLiteral("%1%2 байт, %3")
            .arg(link ? QStringLiteral("символьная ссылка на файл ") : QString(), ru.toString(size),
                 time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    };
    // One arg() call fills all four places in a single pass, so a file name that itself holds "%2"
    // is shown as it is.
    return QStringLiteral("Файл «%1» уже существует (%2).\nЗаменить его файлом «%3» (%4)?")
        .arg(DisplayName(conflict.target),
             describe(conflict.targetSize, conflict.targetTime, conflict.targetIsLink),
             DisplayName(conflict.source),
             describe(conflict.sourceSize, conflict.sourceTime, conflict.sourceIsLink));
}
