#pragma once

#include "platform/Dialogs.h"
#include "platform/Errors.h"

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
