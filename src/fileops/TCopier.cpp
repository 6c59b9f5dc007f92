#include "fileops/TCopier.h"
#include "archive/TArchiveFolder.h"
#include "fileops/CopySources.h"
#include "fileops/ShellFileOp.h"
#include "fileops/TCopyForm.h"
#include "folders/Folders.h"
#include "panes/PaneTexts.h"
#include "platform/Dialogs.h"
#include "platform/Mounts.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "settings/TOptions.h"

#include <QTimer>

#include <algorithm>

TCopier::TCopier(QWidget *owner, const TOptions &options, std::function<TAskCopyFrm *()> prompt)
    : QObject(owner)
    , m_owner(owner)
    , m_options(options)
    , m_prompt(std::move(prompt))
{
    setObjectName(QStringLiteral("Copier"));
}

TCopier::~TCopier() = default;

TCopyForm *TCopier::Form()
{
    if (!m_form) {
        m_form = new TCopyForm(m_owner);
        if (TAskCopyFrm *prompt = m_prompt ? m_prompt() : nullptr)
            m_form->SetPrompt(prompt);
    }
    return m_form;
}

namespace {
// Entries out of an archive: what the archive records for them must fit in the target's free
// space, or nothing is written (a bomb would fill the disk before its lie showed). False, with
// the message told, when it does not fit.
bool RoomToExtract(const QStringList &sources, const QString &dest)
{
    std::int64_t needed = 0;
    for (const QString &source : sources) {
        if (!PathInArchive(source))
            continue;
        try {
            needed += TArchiveFolder().RecordedSize(source);
        } catch (const EFolderError &) {
            return true; // the copy itself tells why the archive cannot be read
        }
    }
    double total = 0, free = 0;
    if (needed == 0 || PathMayWait(dest) || !DiskSpace(dest, total, free) || double(needed) <= free)
        return true;
    const auto [neededText, freeText] = DiskSpaceText(double(needed), free);
    Dialogs().ErrorBox(QStringLiteral("Не хватит места: извлечь нужно %1, свободно %2 в %3")
                           .arg(neededText, freeText, DisplayName(dest)));
    return false;
}
} // namespace

bool TCopier::CopyFileDir(const QString &Source,
                          const QString &Dest,
                          std::function<void(bool)> done)
{
    // A share folder is checked by the copy itself, off the window's thread.
    if (Dest.isEmpty() || (!PathMayWait(Dest) && !NativeIsDir(Dest)))
        return false;
    QStringList sources = SourceListNames(Source);
    // Out of an archive in its own order: each step back would read it again from its start.
    if (sources.size() > 1 && std::all_of(sources.cbegin(), sources.cend(), PathInArchive)) {
        QStringList ordered = sources;
        try {
            TArchiveFolder archive;
            std::stable_sort(ordered.begin(), ordered.end(),
                             [&archive](const QString &a, const QString &b) {
                                 return archive.Position(a) < archive.Position(b);
                             });
            sources = ordered;
        } catch (const EFolderError &) {
            // The copy itself tells why the archive cannot be read.
        }
    }
    if (!RoomToExtract(sources, Dest))
        return false;
    if (m_options.CopywithOS)
        return ShellCopy(m_owner, sources, Dest, std::move(done));
    const bool ok = Source.contains(QChar(0)) ? CopyEach(sources, Dest) : CopyOne(Source, Dest);
    if (done)
        done(ok);
    return ok;
}

bool TCopier::MyCopy(const QString &Source, const QString &Dest)
{
    return Source.contains(QChar(0)) ? CopyEach(SourceListNames(Source), Dest)
                                     : CopyOne(Source, Dest);
}

bool TCopier::CopyOne(const QString &source, const QString &Dest)
{
    TCopyForm *form = Form();
    form->Dest = Dest;
    form->Source = source;
    form->StartTimer->start();
    return form->exec() == TCopyForm::mrOk;
}

bool TCopier::CopyEach(const QStringList &sources, const QString &Dest)
{
    TCopyForm *form = Form();
    form->Dest = Dest;
    // Each source has its own window; one that fails does not stop the next, a stop ends the
    // whole command as the system's copy does.
    for (const QString &name : sources) {
        form->Source = name;
        form->StartTimer->start();
        if (form->exec() == TCopyForm::mrCancel)
            break;
    }
    return true;
}

bool TCopier::MoveFileDir(const QString &Source,
                          const QString &Dest,
                          std::function<void(bool)> done)
{
    if (Dest.isEmpty() || (!PathMayWait(Dest) && !NativeIsDir(Dest)))
        return false;
    TCopyForm *form = Form();
    form->Dest = Dest;
    form->Source = Source;
    form->Moving = true;
    form->StartTimer->start();
    const bool ok = form->exec() == TCopyForm::mrOk;
    form->Moving = false;
    if (done)
        done(ok);
    return ok;
}
