#pragma once

#include <QString>
#include <stdexcept>

/// The program's error: a Russian or system text that reaches the standard error box.
class ETavrixError : public std::runtime_error
{
public:
    explicit ETavrixError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

/// Text of a system error number, for messages that name a path and a reason: in Russian for the
/// common reasons, the system's text with the number for rare ones.
QString SystemErrorText(int errorNumber);
