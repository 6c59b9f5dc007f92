/*
 * Moves entries in two phases. Run() has Check() look over the whole list, renames what it can
 * through RenameEntry(), and only then gives what must cross file systems to CopyAcross(), which
 * runs a TCopyJob and has RemoveCopied() delete the sources whose copies match. The working thread
 * fills the result lists without a lock, so they are read after Run() returns. Calls from other
 * threads reach the work in progress through m_copy, m_renaming and m_question, which are set and
 * cleared under m_mutex.
 */
#include "fileops/TMoveJob.h"

#include "fileops/CopyPaths.h"
#include "fileops/TPendingQuestion.h"
#include "folders/Folders.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"

#include <QHash>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace {

using CopyPaths::BaseName;
using CopyPaths::FolderOf;
using CopyPaths::Join;
using CopyPaths::StripSlashes;

/// A local folder as the system resolves it (links followed), or the path as it is.
QString Resolved(const QString &folder)
{
    // A path that may wait is compared as written. So is a local one that realpath() cannot
    // resolve, for example because it does not exist.
    if (PathMayWait(folder))
        return folder;
    char buffer[PATH_MAX];
    if (!::realpath(NativeName(folder).constData(), buffer))
        return folder;
    return NameFromNative(QByteArray(buffer));
}

bool IsRealFolder(const TFolderEntry &e)
{
    return e.type == TFolderEntryType::Folder;
}

/// The step a time is kept in, told by its nanoseconds: a second, a millisecond (a share as
/// the client reads it), a microsecond, 100 ns or 1 ns.
std::int64_t TimeStep(std::int32_t nsec)
{
    // The coarsest step that divides the value wins: 120'000'000 gives a millisecond, 123'456'700
    // gives 100 ns. 0 gives a whole second, also when a finer clock just happened to stand there.
    for (const std::int64_t step : {1'000'000'000LL, 1'000'000LL, 1'000LL, 100LL})
        if (nsec % step == 0)
            return step;
    return 1;
}

/// The copy has what the source has: kind, and for a file its size and time, compared in the
/// coarser step of the two (one step either way, for a system that rounds).
bool SameAsCopy(const TFolderEntry &source, const TFolderEntry &copy)
{
    if (source.type != copy.type)
        return false;
    if (source.type == TFolderEntryType::Link)
        return source.size == copy.size; // a link's size is the length of what it names
    // Folders and special files never match here; RemoveCopied() judges folders apart, by whether
    // they are empty.
    if (source.type != TFolderEntryType::File || source.size != copy.size)
        return false;
    // A source at 10 s 123'456'789 ns has step 1, its copy at 10 s 123'000'000 ns has step
    // 1'000'000. In the coarser step both are 10'123, so they match; a copy rounded up to 10'124
    // still does, 10'125 does not.
    const std::int64_t step = std::max(TimeStep(source.mtimeNsec), TimeStep(copy.mtimeNsec));
    auto steps = [step](const TFolderEntry &e) {
        const std::int64_t sub = e.mtimeNsec / step;
        return std::int64_t(e.mtimeSec) * (1'000'000'000LL / step) + sub;
    };
    return std::llabs(steps(source) - steps(copy)) <= 1;
}

QString ReasonOf(const EFolderError &e)
{
    // The bare system text is preferred because the callers put the path into the message
    // themselves.
    return e.ErrorNumber() ? SystemErrorText(e.ErrorNumber()) : e.Message();
}

} // namespace

// The sources are kept as given; Check() and Run() each strip their slashes when they use them.
TMoveJob::TMoveJob(const QStringList &sources, const QString &targetFolder, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_target(StripSlashes(targetFolder))
{}

TMoveJob::~TMoveJob()
{
    // Run() uses this object's members to its end, so the thread must be over before they are
    // destroyed. Cancel() comes first, or the wait could last for the whole move, or forever while
    // paused.
    if (m_thread) {
        Cancel();
        m_thread->wait();
    }
}

void TMoveJob::AskOnThreadOf(QObject *context, std::function<TOverwrite(const TCopyConflict &)> ask)
{
    // The working thread reads both without a lock, so set them before Start() or Run().
    m_askContext = context;
    m_ask = std::move(ask);
}

void TMoveJob::SetAutoResume(bool on)
{
    m_autoResume = on;
    std::lock_guard lock(m_mutex);
    // m_copy points to a local of CopyAcross(), which clears it under the same mutex; holding the
    // lock keeps the copy alive during the call.
    if (m_copy)
        m_copy->AutoResume = on;
}

void TMoveJob::Start()
{
    m_thread.reset(QThread::create([this] { Run(); }));
    // QThread emits finished from the new thread, so the signal is queued and Finished() arrives
    // on this object's own thread, through its event loop.
    connect(m_thread.get(), &QThread::finished, this, &TMoveJob::Finished);
    m_thread->start();
}

void TMoveJob::Wait()
{
    if (m_thread)
        m_thread->wait();
}

bool TMoveJob::IsRunning() const
{
    return m_thread && m_thread->isRunning();
}

void TMoveJob::SetPaused(bool paused)
{
    {
        // The flag changes under the mutex so that WaitWhilePaused() cannot test the old value and
        // then sleep through the notification.
        std::lock_guard lock(m_mutex);
        m_paused = paused;
        if (m_copy)
            m_copy->SetPaused(paused);
    }
    m_wake.notify_all();
}

void TMoveJob::Cancel()
{
    std::shared_ptr<TPendingQuestion> question;
    {
        // Setting the flag and reading m_question under one lock pairs with Answer(): either
        // Answer() sees m_cancel and does not ask, or the question it has stored is found here.
        std::lock_guard lock(m_mutex);
        m_cancel = true;
        question = m_question;
        if (m_copy)
            m_copy->Cancel();
        if (m_renaming)
            m_renaming->Abort();
    }
    m_wake.notify_all();
    // Called outside the lock; the shared pointer keeps the question alive even if Answer() has
    // dropped its own by now.
    if (question)
        question->Cancel();
}

TCopyProgress TMoveJob::Progress() const
{
    std::lock_guard lock(m_mutex);
    if (m_copy)
        return m_copy->Progress();
    TCopyProgress p;
    p.totalFiles = m_totalEntries;
    p.doneFiles = m_doneEntries;
    p.currentFile = m_current;
    return p;
}

bool TMoveJob::WaitWhilePaused()
{
    std::unique_lock lock(m_mutex);
    // A cancel ends a pause too. Without a pause this returns at once, so callers also use it as
    // their check for a stop between entries.
    m_wake.wait(lock, [this] { return !m_paused || m_cancel; });
    return !m_cancel;
}

void TMoveJob::Fail(const QString &path, const QString &reason)
{
    m_errors.append(QStringLiteral("Не удалось переместить «%1»:\n%2").arg(path, reason));
}

TOverwrite TMoveJob::Answer(const TCopyConflict &conflict)
{
    // With nobody to ask, an existing name is left as it is and the move goes on.
    if (!m_ask || !m_askContext)
        return TOverwrite::Skip;
    auto question = std::make_shared<TPendingQuestion>();
    {
        std::lock_guard lock(m_mutex);
        if (m_cancel)
            return TOverwrite::Cancel;
        m_question = question;
    }
    const TOverwrite answer = question->AskAndWait(m_askContext, m_ask, conflict);
    std::lock_guard lock(m_mutex);
    m_question.reset();
    return answer;
}

// Checks the target and every source before anything is moved: one bad source refuses the whole
// list while all entries are still in place.
bool TMoveJob::Check()
{
    const std::unique_ptr<TFolderSystem> to = FolderSystemFor(m_target);
    try {
        // A link to a folder will do as the target. A missing one is reported as ENOENT, something
        // that is not a folder as ENOTDIR.
        const std::optional<TFolderEntry> target = to->Stat(m_target);
        if (!target || !(target->IsFolder() || target->linkToFolder)) {
            m_errors.append(QStringLiteral("Папка назначения недоступна «%1»:\n%2")
                                .arg(m_target, SystemErrorText(target ? ENOTDIR : ENOENT)));
            return false;
        }
    } catch (const EFolderError &e) {
        m_errors.append(
            QStringLiteral("Папка назначения недоступна «%1»:\n%2").arg(m_target, ReasonOf(e)));
        return false;
    }
    if (!to->HoldsFiles(WithSlash(m_target))) {
        m_errors.append(QStringLiteral("Папка назначения недоступна «%1»:\n%2")
                            .arg(m_target, SystemErrorText(EROFS)));
        return false;
    }
    const QString target = Resolved(m_target);
    // On a path that may wait, names differing only in case count as the same folder, so "Docs"
    // moved into "docs/sub" is refused there.
    const Qt::CaseSensitivity cs = PathMayWait(m_target) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QHash<QString, QString> resolved; // the sources' folders: as a rule one for all
    for (const QString &source : m_sources) {
        const QString from = StripSlashes(source);
        if (BaseName(from).isEmpty()) {
            Fail(from, SystemErrorText(EINVAL));
            return false;
        }
        // The same folder by another way (a link) is the same folder.
        const QString parent = FolderOf(from);
        auto known = resolved.constFind(parent);
        if (known == resolved.constEnd()) {
            // An archive, or a host's list of shares, gives nothing away.
            if (!FolderSystemFor(from)->HoldsFiles(WithSlash(parent))) {
                Fail(from, SystemErrorText(EROFS));
                return false;
            }
            known = resolved.insert(parent, Resolved(parent));
        }
        const QString &folder = *known;
        if (folder.compare(target, cs) == 0) {
            m_errors.append(
                QStringLiteral("«%1» не может быть перемещён сам в себя.").arg(DisplayName(from)));
            return false;
        }
        // Only the parent is resolved, not the last name: a source that is a link is moved as a
        // link, wherever it leads.
        const QString whole = Join(folder, BaseName(from));
        // The added slashes make whole names compare: moving "/a/b" into "/a/b2" passes, as
        // "/a/b2/" does not start with "/a/b/", while "/a/b" itself and "/a/b/c" are refused.
        if ((target + QLatin1Char('/')).startsWith(whole + QLatin1Char('/'), cs)) {
            m_errors.append(
                QStringLiteral("Папка «%1» не может быть перемещена в свою вложенную папку («%2»).")
                    .arg(DisplayName(from), DisplayName(m_target)));
            return false;
        }
    }
    return true;
}

// Renames one entry, calling itself for the contents of a folder that merges into an existing one.
// Go means the entry is dealt with, also when it was skipped; Across asks the caller to copy it;
// Stop ends the whole move. Only a top entry goes into m_moved, since Moved() lists sources and
// not what was inside them.
TMoveJob::TStep
TMoveJob::RenameEntry(TFolderSystem &system, const QString &from, const QString &to, bool top)
{
    {
        std::lock_guard lock(m_mutex);
        m_current = from;
    }
    int error = 0;
    QString reason;
    try {
        // The first try never replaces, so an existing name comes back as EEXIST and is sorted out
        // below.
        system.Rename(from, to, false);
        if (top)
            m_moved.append(from);
        return TStep::Go;
    } catch (const EFolderError &e) {
        error = e.ErrorNumber();
        reason = ReasonOf(e);
    } catch (const ETavrixError &e) {
        reason = e.Message();
    }
    if (error == EXDEV)
        return TStep::Across;
    // The user's own stop is not an error; the same code without a cancel is reported as a
    // failure.
    if (error == ECANCELED && m_cancel)
        return TStep::Stop;
    if (error != EEXIST) {
        Fail(from, reason);
        return TStep::Stop;
    }
    std::optional<TFolderEntry> source, target;
    try {
        source = system.Stat(from);
        target = system.Stat(to);
    } catch (const EFolderError &e) {
        Fail(from, ReasonOf(e));
        return TStep::Stop;
    }
    // Something changed since the rename was refused: a vanished source gives ENOENT, and when the
    // target is no longer found the first refusal, EEXIST, is reported.
    if (!source || !target) {
        Fail(from, SystemErrorText(source ? EEXIST : ENOENT));
        return TStep::Stop;
    }
    // Both names lead to one file, as two hard links do, so there is nothing to replace. A device
    // or id of 0 proves nothing and is not compared. Run() counts the entry as done, but it is not
    // in Moved().
    if (source->device && source->fileId && source->device == target->device &&
        source->fileId == target->fileId) {
        m_notices.append(
            QStringLiteral("«%1» не может быть перемещён сам в себя.").arg(DisplayName(from)));
        return TStep::Go;
    }
    if (IsRealFolder(*source) && IsRealFolder(*target)) {
        // Into the folder that is there: entry by entry, and the emptied folder goes.
        std::vector<TFolderEntry> entries;
        try {
            entries = system.List(from);
        } catch (const EFolderError &e) {
            Fail(from, ReasonOf(e));
            return TStep::Stop;
        }
        for (const TFolderEntry &entry : entries) {
            if (!WaitWhilePaused())
                return TStep::Stop;
            const TStep step =
                RenameEntry(system, Join(from, entry.name), Join(to, entry.name), false);
            // An inner Across goes up to Run(), which then copies the whole source. Entries
            // renamed before it are already at the target, so the copy finds only the rest.
            if (step != TStep::Go)
                return step; // a folder of another file system inside: a mount point
        }
        try {
            // This relies on Delete() refusing a folder that still holds skipped entries; a
            // recursive delete here would destroy them.
            system.Delete(from);
            if (top)
                m_moved.append(from);
        } catch (const ETavrixError &) {
            // What was not moved keeps its folder.
        }
        return TStep::Go;
    }
    // A folder and a non-folder never replace each other, and the user is not asked. A link to a
    // folder counts as a non-folder here.
    if (IsRealFolder(*source) != IsRealFolder(*target)) {
        Fail(from, SystemErrorText(IsRealFolder(*target) ? EISDIR : ENOTDIR));
        return TStep::Stop;
    }
    // Cancel is only a placeholder: without one of the "all" answers the question below overwrites
    // it.
    TOverwrite answer = m_replaceAll ? TOverwrite::Replace
                        : m_skipAll  ? TOverwrite::Skip
                                     : TOverwrite::Cancel;
    if (!m_replaceAll && !m_skipAll) {
        TCopyConflict conflict;
        conflict.source = from;
        conflict.target = to;
        conflict.sourceSize = source->size;
        conflict.targetSize = target->size;
        conflict.sourceTime = QDateTime::fromSecsSinceEpoch(source->mtimeSec);
        conflict.targetTime = QDateTime::fromSecsSinceEpoch(target->mtimeSec);
        conflict.sourceIsLink = source->type == TFolderEntryType::Link;
        conflict.targetIsLink = target->type == TFolderEntryType::Link;
        answer = Answer(conflict);
    }
    switch (answer) {
    case TOverwrite::ReplaceAll:
        m_replaceAll = true;
        [[fallthrough]];
    case TOverwrite::Replace:
        break;
    case TOverwrite::SkipAll:
        m_skipAll = true;
        [[fallthrough]];
    case TOverwrite::Skip:
        return TStep::Go;
    case TOverwrite::Cancel:
        // Cancel() takes m_mutex, so it must not be called with the lock held; here none is.
        Cancel();
        return TStep::Stop;
    }
    try {
        system.Rename(from, to, true);
        if (top)
            m_moved.append(from);
        return TStep::Go;
    } catch (const EFolderError &e) {
        if (e.ErrorNumber() == EXDEV)
            return TStep::Across;
        Fail(from, ReasonOf(e));
    } catch (const ETavrixError &e) {
        Fail(from, e.Message());
    }
    return TStep::Stop;
}

void TMoveJob::Run()
{
    m_errors.clear();
    m_notices.clear();
    m_moved.clear();
    // m_cancel is not reset, so a Cancel() that came before Run() still stops it.
    m_finished = m_cancelled = m_replaceAll = m_skipAll = false;
    m_totalEntries = int(m_sources.size());
    m_doneEntries = 0;
    std::vector<TAcross> across;
    bool ok = Check();
    std::unique_ptr<TFolderSystem> system;
    QHash<QString, bool> renames; // by the sources' folders: one rename takes an entry there
    for (qsizetype i = 0; ok && i < m_sources.size(); ++i) {
        if (!WaitWhilePaused()) {
            ok = false;
            break;
        }
        const QString from = StripSlashes(m_sources[i]);
        const QString parent = FolderOf(from);
        auto same = renames.constFind(parent);
        // Asked once for each parent folder: a thousand files from one folder cost one call. A
        // source that is itself a mount point is still caught by EXDEV in RenameEntry().
        if (same == renames.constEnd())
            same = renames.insert(parent, SameFolderSystem(from, m_target));
        if (!*same) {
            across.push_back({from, m_target});
            continue;
        }
        // One system serves all renames, since each source that gets here shares its system with
        // the target. It is published so that Cancel() can abort it.
        if (!system) {
            system = FolderSystemFor(from);
            std::lock_guard lock(m_mutex);
            m_renaming = system.get();
        }
        // A rename leaves nothing half done: a stop waits for the one in progress.
        switch (RenameEntry(*system, from, Join(m_target, BaseName(from)), true)) {
        case TStep::Go:
            ++m_doneEntries;
            break;
        case TStep::Across:
            across.push_back({from, m_target});
            break;
        case TStep::Stop:
            ok = false;
            break;
        }
    }
    {
        // Withdrawn before the system is destroyed at the end of Run(), so that Cancel() never
        // meets a dangling pointer.
        std::lock_guard lock(m_mutex);
        m_renaming = nullptr;
    }
    // After a stop or a failed rename the entries queued for copying are not touched and stay in
    // their place.
    if (ok && !m_cancel && !across.empty())
        CopyAcross(across);
    // A cancel that arrives after the last entry was moved still marks the job as cancelled.
    m_cancelled = m_cancel;
    m_finished = true;
}

void TMoveJob::CopyAcross(const std::vector<TAcross> &entries)
{
    // One copy for a run of entries that go into the same folder (a folder merged by renames
    // may hand over entries of its own).
    for (size_t first = 0; first < entries.size() && !m_cancel;) {
        // Only neighbours are joined: targets A, A, B make two copies, A, B, A make three.
        size_t last = first;
        QStringList roots;
        while (last < entries.size() && entries[last].targetFolder == entries[first].targetFolder)
            roots.append(entries[last++].source);
        const QString folder = entries[first].targetFolder;
        TCopyJob copy(roots, folder);
        copy.AutoResume = m_autoResume.load();
        copy.AskOverwrite = [this](const TCopyConflict &conflict) { return Answer(conflict); };
        QStringList copied;
        copy.OnCopied = [&copied](const QString &source) { copied.append(source); };
        {
            // Publishing the copy and passing on the present pause and cancel happen under one
            // lock, so a call made just before is not lost: it is either handed over here or finds
            // m_copy set.
            std::lock_guard lock(m_mutex);
            m_copy = &copy;
            copy.SetPaused(m_paused);
            if (m_cancel)
                copy.Cancel();
        }
        copy.Run();
        {
            // The copy is a local of this pass, so the pointer must be cleared before it goes.
            std::lock_guard lock(m_mutex);
            m_copy = nullptr;
        }
        // "Отменить" in the copy's question stops the move.
        if (copy.WasCancelled())
            m_cancel = true;
        m_errors.append(copy.Errors());
        m_notices.append(copy.Notices());
        // What was copied whole goes from its place, also after a stop or a failure.
        RemoveCopied(roots, folder, copied);
        if (!copy.Succeeded())
            return;
        first = last;
    }
}

void TMoveJob::RemoveCopied(const QStringList &roots,
                            const QString &targetFolder,
                            const QStringList &copied)
{
    if (roots.isEmpty())
        return;
    const std::unique_ptr<TFolderSystem> from = FolderSystemFor(roots.front());
    const std::unique_ptr<TFolderSystem> to = FolderSystemFor(targetFolder);
    QHash<QString, QString> targetOf; // a root and where its copy is
    for (const QString &root : roots)
        targetOf.insert(root, Join(targetFolder, BaseName(root)));
    // Finds where the copy of a path lies by cutting off one name at a time. With root "/a/dir"
    // and target "/b", "/a/dir/sub/f" is tried whole, then as "/a/dir/sub", then as "/a/dir",
    // which is known; the rest, "/sub/f", gives "/b/dir/sub/f".
    auto copyOf = [&](const QString &path) {
        // The root is the path itself or the nearest folder above it in the list.
        for (qsizetype cut = path.size(); cut > 0;
             cut = path.lastIndexOf(QLatin1Char('/'), cut - 1)) {
            const auto it = targetOf.constFind(path.left(cut));
            if (it != targetOf.constEnd())
                return *it + path.mid(cut);
        }
        return QString();
    };
    QHash<QString, bool> wholeRoots; // a root file or link that went
    for (const QString &source : copied) {
        const QString target = copyOf(source);
        if (target.isEmpty())
            continue;
        try {
            // Both sides are read afresh right before the delete, so a source whose size or time
            // changed after it was copied stays in its place.
            const std::optional<TFolderEntry> own = from->Stat(source);
            const std::optional<TFolderEntry> copy = to->Stat(target);
            if (!own || !copy || !SameAsCopy(*own, *copy)) {
                m_notices.append(
                    QStringLiteral("«%1» оставлен на месте: копия не совпала с ним по размеру "
                                   "и времени.")
                        .arg(DisplayName(source)));
                continue;
            }
            from->Delete(source);
            // Files inside a root folder are not noted here; whether that root went is decided by
            // removeEmpty below.
            if (targetOf.contains(source))
                wholeRoots.insert(source, true);
        } catch (const EFolderError &e) {
            m_errors.append(QStringLiteral("Не удалось удалить перемещённый «%1»:\n%2")
                                .arg(DisplayName(source), ReasonOf(e)));
        } catch (const ETavrixError &e) {
            m_errors.append(e.Message());
        }
    }
    // Folders whose copies are there go when nothing is left in them, deepest first.
    std::function<bool(const QString &, const QString &)> removeEmpty = [&](const QString &folder,
                                                                            const QString &copy) {
        std::optional<TFolderEntry> there;
        std::vector<TFolderEntry> entries;
        try {
            there = to->Stat(copy);
            // A folder without a real folder as its copy stays, even an empty one, for example
            // when a stop came before it was created.
            if (!there || !IsRealFolder(*there))
                return false;
            entries = from->List(folder);
        } catch (const ETavrixError &) {
            return false;
        }
        bool empty = true;
        // The loop goes on after the first entry that stays, so that emptied folders beside it are
        // still removed.
        for (const TFolderEntry &entry : entries)
            if (!IsRealFolder(entry) ||
                !removeEmpty(Join(folder, entry.name), Join(copy, entry.name)))
                empty = false;
        if (!empty)
            return false;
        try {
            from->Delete(folder);
            return true;
        } catch (const ETavrixError &) {
            return false;
        }
    };
    for (const QString &root : roots) {
        bool gone = wholeRoots.contains(root);
        if (!gone) {
            std::optional<TFolderEntry> own;
            try {
                own = from->Stat(root);
            } catch (const ETavrixError &) {
            }
            // A root file still in place or a failed Stat() ends as not gone. A folder that could
            // not be removed is left out of Moved() without an error of its own.
            gone = own && IsRealFolder(*own) && removeEmpty(root, targetOf.value(root));
        }
        if (gone) {
            m_moved.append(root);
            ++m_doneEntries;
        }
    }
}

// Call it once Run() has returned. Notices come before errors, a single error gets a plain message
// box and several get a list; a cancelled move with neither shows nothing.
void ReportMoveOutcome(const TMoveJob &job, const QString &caption)
{
    if (!job.Notices().isEmpty())
        Dialogs().ShowNotices(job.Notices(), caption, Mb::IconInformation);
    if (job.Errors().size() == 1)
        Dialogs().MessageBox(job.Errors().first(), caption, Mb::Ok | Mb::IconError);
    else if (!job.Errors().isEmpty())
        Dialogs().ShowNotices(job.Errors(), caption, Mb::IconError);
}
