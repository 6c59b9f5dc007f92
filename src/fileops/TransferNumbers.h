#pragma once

#include <QString>

/// What the copy window shows beside "Общий ход:": the bytes done of all and, once the copy has
/// run \a elapsedMs of a second or more and is not done, its speed and the time left
/// ("1,5 МБ из 10 МБ, 2 МБ/с, осталось 0:04"). Empty without a total.
QString TransferNumbersText(qint64 doneBytes, qint64 totalBytes, qint64 elapsedMs);
