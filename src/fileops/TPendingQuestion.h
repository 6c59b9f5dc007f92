#pragma once

#include "fileops/TCopyJob.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

/// A replace question a job's thread hands to the window's thread and waits for. Shared, so
/// that an answer given after the job has gone touches nothing of it.
class TPendingQuestion : public std::enable_shared_from_this<TPendingQuestion>
{
public:
    /// Runs \a ask on \a context's thread and waits for its answer, or for Cancel(), which
    /// answers TOverwrite::Cancel (a question not yet shown is then never shown).
    TOverwrite AskAndWait(QObject *context,
                          const std::function<TOverwrite(const TCopyConflict &)> &ask,
                          const TCopyConflict &conflict);
    /// From any thread.
    void Cancel();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_answered = false;
    bool m_cancelled = false;
    TOverwrite m_answer = TOverwrite::Cancel;
};
