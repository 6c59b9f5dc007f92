/*
 * Shows a small dialog with four attribute boxes for the entry at TargetPath and writes the ticked
 * bits through that path's folder system. A folder system that may not wait is written to at once,
 * and the dialog closes; for one that may, the write runs as a job held in m_job, with the
 * controls greyed until the job's end picks the result. TargetPath must be set before "Применить"
 * is pressed, and WrittenAttrs is filled in only when the answer is 1.
 */
#include "fileops/TAttribFrm.h"
#include "components/TJobWindow.h"
#include "folders/Folders.h"
#include "panes/PaneTexts.h"
#include "platform/Attributes.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <memory>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

TAttribFrm::TAttribFrm(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AttribFrm"));
    setWindowTitle(QStringLiteral("Аттрибуты"));
    setModal(true);
    setFixedSize(181, 146);
    move(426, 218);

    auto label = [this](const QString &name, const QString &text, int x, int y) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Файл:"), 6, 8);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("None"), 41, 8);
    Label2->setTextFormat(Qt::PlainText); // the entry's name
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    // Replaces the size fitted to "None" with a fixed strip for the real name: 41 + 138 = 179,
    // just inside the window's 181.
    Label2->setGeometry(41, 8, 138, 13);

    auto box = [this](const QString &name, const QString &text, int y) {
        auto *b = new QCheckBox(text, this);
        b->setObjectName(name);
        b->move(9, y);
        b->adjustSize();
        return b;
    };
    // CheckBox4 stands second on screen, so the numbers do not follow the rows; SpeedButton1Click
    // pairs each box with its bit by the captions given here.
    CheckBox1 = box(QStringLiteral("CheckBox1"), QStringLiteral("Только чтение"), 31);
    CheckBox4 = box(QStringLiteral("CheckBox4"), QStringLiteral("Архив"), 50);
    CheckBox2 = box(QStringLiteral("CheckBox2"), QStringLiteral("Скрытый"), 69);
    CheckBox3 = box(QStringLiteral("CheckBox3"), QStringLiteral("Системный"), 88);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 112, 181, 2);

    auto button = [this](const QString &name, const QString &text, int x) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setGeometry(x, 120, 77, 23);
        return b;
    };
    SpeedButton1 = button(QStringLiteral("SpeedButton1"), QStringLiteral("Применить"), 4);
    SpeedButton2 = button(QStringLiteral("SpeedButton2"), QStringLiteral("Отмена"), 100);
    GuardedConnect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    GuardedConnect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
}

void TAttribFrm::SpeedButton1Click()
{
    // Built from zero, so an unticked box leaves its bit out: with only "Только чтение" and
    // "Архив" ticked, attrs is faReadOnly | faArchive.
    unsigned attrs = 0;
    if (CheckBox1->isChecked())
        attrs |= faReadOnly;
    if (CheckBox2->isChecked())
        attrs |= faHidden;
    if (CheckBox3->isChecked())
        attrs |= faSystem;
    if (CheckBox4->isChecked())
        attrs |= faArchive;
    const std::unique_ptr<TFolderSystem> system = FolderSystemFor(TargetPath);
    if (!system->MayWait()) {
        try {
            system->SetAttributes(TargetPath, attrs);
            // What a listing shows: a link, its target's bits.
            WrittenAttrs = ReadEntryAttributes(TargetPath);
            done(1);
            return;
        } catch (const ETavrixError &) {
        }
        Dialogs().MessageBox(QStringLiteral("Не удалось изменить атрибуты файла\r") +
                                 DisplayName(TargetPath),
                             QStringLiteral("Tavrix"), Mb::Ok);
        done(2);
        return;
    }
    // The window stays, its buttons still, until the share answers; a share that takes long
    // gets its "Отмена".
    SetBusy(true);
    const QString path = TargetPath;
    // Starts as the requested bits, so WrittenAttrs still gets a value when Stat finds no entry.
    // It is shared because the first lambda writes it and the second reads it later.
    auto read = std::make_shared<unsigned>(attrs);
    m_job = RunFolderJob(
        this, path, QStringLiteral("Изменение атрибутов..."),
        [path, attrs, read](TFolderSystem &folders, const std::atomic<bool> &) {
            folders.SetAttributes(path, attrs);
            if (const std::optional<TFolderEntry> entry = folders.Stat(path))
                *read = entry->attrs;
        },
        [this, read](const TFolderJob &job) {
            // Cleared first, so that from here on reject() closes the window instead of cancelling
            // a job that has ended.
            m_job = nullptr;
            SetBusy(false);
            // Tested before the error, so a change the user stopped closes without an error box.
            if (job.WasCancelled()) {
                done(2);
                return;
            }
            if (job.Error().isEmpty()) {
                WrittenAttrs = *read;
                done(1);
                return;
            }
            // A share says why it refused; the user hears it.
            Dialogs().ErrorBox(job.Error());
            done(2);
        });
}

void TAttribFrm::SetBusy(bool busy)
{
    // The casts give the braced list one element type, which the loop needs. The close box is not
    // in the list, so reject() can still stop the job.
    for (QWidget *w : {static_cast<QWidget *>(CheckBox1), static_cast<QWidget *>(CheckBox2),
                       static_cast<QWidget *>(CheckBox3), static_cast<QWidget *>(CheckBox4),
                       static_cast<QWidget *>(SpeedButton1), static_cast<QWidget *>(SpeedButton2)})
        w->setEnabled(!busy);
}

// Needs no check of m_job: SetBusy() keeps this button disabled while a job runs.
void TAttribFrm::SpeedButton2Click()
{
    done(2);
}

// Escape and the close box come here. QDialog's own version would answer 0 and close while the job
// still runs.
void TAttribFrm::reject()
{
    // A change under way is stopped; its end closes the window.
    if (m_job) {
        m_job->Cancel();
        return;
    }
    done(2);
}
