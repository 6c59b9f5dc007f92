#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

/// An event filter that calls a function, so a window can serve events of controls it owns
/// (a key in a line edit, a release of any mouse button over a tool button) without a subclass.
/// The function returns true to stop the event. The hook is a child of the watched object.
class TEventHook : public QObject
{
public:
    using THandler = std::function<bool(QEvent *event)>;

    static TEventHook *Install(QObject *watched, THandler handler)
    {
        auto *hook = new TEventHook(watched, std::move(handler));
        watched->installEventFilter(hook);
        return hook;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return watched == parent() && m_handler(event);
    }

private:
    TEventHook(QObject *watched, THandler handler)
        : QObject(watched)
        , m_handler(std::move(handler))
    {}

    THandler m_handler;
};
