#pragma once

#include "platform/Dialogs.h"
#include "platform/Errors.h"

#include <QObject>

#include <exception>
#include <utility>

/// Runs an event handler; an escaping error becomes the standard error box and the program goes on.
template <typename F> void Guard(F &&handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const ETavrixError &e) {
        ShowStandardError(e.Message());
    } catch (const std::exception &e) {
        ShowStandardError(QString::fromLocal8Bit(e.what()));
    }
}

namespace GuardDetail {
/// The handler with the signal's arguments, or with none when it takes none. Chosen in a function
/// template: a discarded branch inside a lambda is still checked by some compilers.
template <typename Handler, typename... Args> void Call(Handler &handler, Args &&...args)
{
    if constexpr (std::is_invocable_v<Handler &, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}
} // namespace GuardDetail

/// Connects a signal to a handler that runs inside Guard, so no handler can let an error escape
/// into Qt's event loop. The handler receives the signal's arguments (or none, if it takes none).
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection
GuardedConnect(const Sender *sender, Signal signal, const QObject *context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler](auto &&...args) mutable {
        Guard([&] { GuardDetail::Call(handler, std::forward<decltype(args)>(args)...); });
    });
}
