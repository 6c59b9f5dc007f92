/*
 * Builds the progress text of a copy from bytes and time alone; no state is kept, so the speed is
 * the average since the start.
 */
#include "fileops/TransferNumbers.h"

#include <QLocale>

QString TransferNumbersText(qint64 doneBytes, qint64 totalBytes, qint64 elapsedMs)
{
    if (totalBytes <= 0)
        return {};
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    QString text = QStringLiteral("%1 из %2")
                       .arg(ru.formattedDataSize(doneBytes), ru.formattedDataSize(totalBytes));
    // A speed of the first moments says little.
    if (elapsedMs < 1000 || doneBytes <= 0 || doneBytes >= totalBytes)
        return text;
    // The checks above keep both divisors above zero. 3000000 of 9000000 bytes in 2000 ms make
    // 1500000 a second and 4 s left, shown as 0:04.
    const double rate = doneBytes * 1000.0 / double(elapsedMs);
    const qint64 left = qint64((totalBytes - doneBytes) / rate + 0.5);
    return text + QStringLiteral(", %1/с, осталось %2:%3")
                      .arg(ru.formattedDataSize(qint64(rate)), QString::number(left / 60),
                           QStringLiteral("%1").arg(left % 60, 2, 10, QLatin1Char('0')));
}
