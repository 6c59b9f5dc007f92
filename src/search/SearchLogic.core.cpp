#include "search/SearchLogic.h"

bool RememberInHistory(QStringList &items, const QString &text)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].compare(text, Qt::CaseInsensitive) != 0)
            continue;
        if (i == 0)
            return false;
        items.removeAt(i);
        items.prepend(text);
        return true;
    }
    if (items.size() >= kHistoryMax)
        items.removeLast();
    items.prepend(text);
    return true;
}

std::int64_t SizeInKb(std::int64_t bytes)
{
    const std::int64_t whole = bytes / 1024;
    const std::int64_t rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && (whole & 1)))
        return whole + 1;
    return whole;
}

int SizeBound(const QString &text)
{
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

bool WithinBounds(std::int64_t kb, int lower, int upper)
{
    if (lower != 0 && kb < lower)
        return false;
    if (upper != 0 && kb > upper)
        return false;
    return true;
}

QStringList ShareFolders(const QList<TScannedShare> &shares)
{
    QStringList folders;
    for (const TScannedShare &s : shares)
        if (!s.share.endsWith(QLatin1Char('$')))
            folders.append(QStringLiteral("smb://") + s.host + QLatin1Char('/') + s.share +
                           QLatin1Char('/'));
    return folders;
}
