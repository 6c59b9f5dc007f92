#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

/// One entry the user deletes, and what became of it.
struct TDeleteEntry
{
    enum class TState { Waiting, Done, Failed };

    QString path;
    /// Its read-only or system bit is cleared before it goes to the trash (a trash move of
    /// such an entry would keep it read-only where it lands).
    bool clearFirst = false;

    TState state = TState::Waiting;
    /// For a failure: the system's (or the server's) text, with the path in it.
    QString reason;
    /// For a failure: the errno behind it, 0 when unknown.
    int errorNumber = 0;
};

/// Deletes a list of entries of one folder system on a thread of its own: where the system has
/// a trash each entry goes there (several threads share a long list, so a large selection takes
/// less time), elsewhere (a share) each is deleted for good with everything in it. Every entry
/// gets its result; an entry gone before it was reached counts as deleted. Cancel() stops between
/// two entries (inside a share folder between two of its entries) and aborts the call in
/// progress. Finished() comes on the job's thread of birth (the window's) when the work is over;
/// DeletedCount() may be read meanwhile from a timer.
class TDeleteJob : public QObject
{
    Q_OBJECT
public:
    TDeleteJob(std::vector<TDeleteEntry> entries, QObject *parent = nullptr);
    ~TDeleteJob() override;

    /// Deletes for good even where the system has a trash; before Start().
    void DeleteForGood() { m_forGood = true; }
    void Start();
    /// Safe from any thread.
    void Cancel();
    bool IsCancelRequested() const;
    bool IsFinished() const { return m_finished; }

    /// Entries (and on a share the entries inside folders) deleted so far.
    qint64 DeletedCount() const;

    // After Finished():
    /// The entries in the order given, each with its result; those a stop did not reach stay
    /// Waiting.
    const std::vector<TDeleteEntry> &Results() const { return m_results; }
    /// The entries went to a trash (not deleted for good).
    bool UsedTrash() const { return m_usedTrash; }
    bool WasCancelled() const { return m_cancelled; }

signals:
    void Finished();

private:
    struct TShared;
    void Deliver();

    std::shared_ptr<TShared> m_shared;
    std::vector<TDeleteEntry> m_results;
    bool m_started = false;
    bool m_forGood = false;
    bool m_finished = false;
    bool m_usedTrash = false;
    bool m_cancelled = false;
};
