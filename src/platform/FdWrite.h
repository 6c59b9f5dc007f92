#pragma once

#include <QByteArray>

/// Writes all of \a data to the descriptor \a fd, going on after interrupted or short writes;
/// false with errno set when a write fails.
bool WriteAll(int fd, const QByteArray &data);
