/*
 * Carries a question from a waiting thread to the thread of a QObject and brings the answer back
 * through flags guarded by m_mutex, with m_wake ending the wait on an answer or a cancel.
 */
#include "fileops/TPendingQuestion.h"

#include <QMetaObject>
#include <QObject>

TOverwrite TPendingQuestion::AskAndWait(QObject *context,
                                        const std::function<TOverwrite(const TCopyConflict &)> &ask,
                                        const TCopyConflict &conflict)
{
    QMetaObject::invokeMethod(
        context,
        [self = shared_from_this(), ask, conflict] {
            {
                std::lock_guard lock(self->m_mutex);
                if (self->m_cancelled)
                    return;
            }
            // The lock is not held while ask runs, so Cancel() can still end the wait meanwhile.
            const TOverwrite answer = ask(conflict);
            {
                std::lock_guard lock(self->m_mutex);
                self->m_answer = answer;
                self->m_answered = true;
            }
            self->m_wake.notify_all();
        },
        Qt::QueuedConnection);
    // Must not be reached on context's own thread: the queued call could not run while this waits.
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_answered || m_cancelled; });
    // A cancel wins even over an answer that has already come.
    return m_cancelled ? TOverwrite::Cancel : m_answer;
}

void TPendingQuestion::Cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
}
