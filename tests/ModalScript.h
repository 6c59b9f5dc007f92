#pragma once

// Answers the real modal windows a command opens: each queued action runs once on the next
// modal window of its class that is shown, and the next action waits until that window has
// closed. Actions must close their window; a window left open for 10 s is rejected so a
// failing test cannot hang.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

class TModalScript : public QObject
{
public:
    TModalScript()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &TModalScript::Poll);
        m_timer.start();
        // A window reopened at once (the same dialog shown again) still hides in between.
        qApp->installEventFilter(this);
    }
    ~TModalScript() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == m_current.data())
            m_current = nullptr;
        return false;
    }

    /// Queues \a action for the next shown modal window of class T.
    template <class T> void Then(std::function<void(T *)> action)
    {
        m_actions.push_back([action](QWidget *w) {
            auto *t = qobject_cast<T *>(w);
            if (!t)
                return false;
            action(t);
            return true;
        });
    }

    int Pending() const { return int(m_actions.size()); }
    int Ran() const { return m_ran; }

private:
    void Poll()
    {
        if (m_current) {
            if (m_current->isVisible()) {
                if (m_open.elapsed() > 10000)
                    if (auto *d = qobject_cast<QDialog *>(m_current.data()))
                        d->reject();
                return;
            }
            m_current = nullptr;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || m_actions.empty())
            return;
        const auto action = m_actions.front();
        m_current = modal;
        m_open.start();
        if (action(modal)) {
            m_actions.pop_front();
            ++m_ran;
        }
    }

    QTimer m_timer;
    std::deque<std::function<bool(QWidget *)>> m_actions;
    QPointer<QWidget> m_current;
    QElapsedTimer m_open;
    int m_ran = 0;
};
