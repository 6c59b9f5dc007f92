#include "app/TMainForm.h"
#include "components/TAnchorPanel.h"
#include "panes/TPaneView.h"
#include "platform/Guard.h"

#include <QLineEdit>
#include <QToolButton>

QToolButton *TMainForm::MakeDriveButton(TAnchorPanel *panel, const TDrive &drive, int n, bool right)
{
    auto *b = new QToolButton(panel);
    b->setObjectName(QStringLiteral("%1DriveBtn%2")
                         .arg(right ? QStringLiteral("Right") : QStringLiteral("Left"))
                         .arg(n));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(14, 14));
    b->setGeometry(40 * n, 1, 37, 22);
    // The caption is elided to the narrow button; the hint names the rest.
    // As many leading characters as fit beside the picture, like the one drive letter of old;
    // an ellipsis would take the whole room.
    const int room = 37 - (drive.kind > 0 ? 14 : 0) - 8;
    qsizetype shown = 1;
    while (shown < drive.caption.size() &&
           b->fontMetrics().horizontalAdvance(drive.caption.left(shown + 1)) <= room)
        ++shown;
    b->setText(drive.caption.left(shown));
    b->setProperty("Caption", drive.caption);
    b->setProperty("MountPoint", drive.mountPoint);
    const auto [hint, kind] = DriveCaption(drive);
    b->setToolTip(hint.isEmpty() ? QString() : hint + QLatin1Char(' ') + drive.mountPoint);
    b->setProperty("Hint", hint);
    b->setProperty("Tag", kind);
    if (kind > 0 && kind < imglst->Count())
        b->setIcon(imglst->Items()[kind]->Icon());
    connect(b, &QToolButton::clicked, this, [this, b, right] {
        Guard([&] {
            // Pressing a button releases the others of its row; a pressed one may be released.
            for (QToolButton *other : right ? RightDriveBtns : LeftDriveBtns)
                if (other != b)
                    other->setChecked(false);
            right ? btn2CLick(b) : btnCLick(b);
        });
    });
    b->show();
    return b;
}

void TMainForm::GetDrives()
{
    const std::vector<TDrive> drives = Drives();
    qDeleteAll(RightDriveBtns);
    qDeleteAll(LeftDriveBtns);
    RightDriveBtns.clear();
    LeftDriveBtns.clear();
    DriveLetters.clear();
    int n = 0;
    for (const TDrive &drive : drives) {
        LeftDriveBtns.append(MakeDriveButton(Panel2, drive, n, false));
        RightDriveBtns.append(MakeDriveButton(Panel4, drive, n, true));
        ++n;
    }
    DriveLetters = DriveLettersOf(drives);
}

void TMainForm::btnCLick(QToolButton *Sender)
{
    GetFileList(Sender->property("MountPoint").toString(), LMask->text(), LeftLV);
}

void TMainForm::btn2CLick(QToolButton *Sender)
{
    GetFileList(Sender->property("MountPoint").toString(), RMask->text(), RightLV);
}

void TMainForm::Timer1Timer()
{
    if (DriveLettersOf(Drives()) != DriveLetters)
        GetDrives();
}

std::pair<QString, int> TMainForm::DriveCaption(const TDrive &drive)
{
    if (drive.source.startsWith(QLatin1String("/dev/fd")))
        return DriveCaptionOf(drive, QString()); // a floppy is never asked
    return DriveCaptionOf(drive, VolumeLabel(drive, QString()));
}

QString TMainForm::VolumeLabel(const TDrive &drive, const QString &Default)
{
    const TDriveProbe probe = SystemDriveProbe();
    TMountEntry entry;
    entry.mountPoint = drive.mountPoint;
    entry.source = drive.source;
    entry.fsType = drive.fsType;
    const QString label = probe.label ? probe.label(entry) : QString();
    return label.isEmpty() ? Default : label;
}
