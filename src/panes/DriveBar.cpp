#include "components/TAnchorPanel.h"
#include "components/TMyImageList.h"
#include "panes/TPane.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <QLineEdit>
#include <QToolButton>

QToolButton *TPane::MakeDriveButton(const TDrive &drive, int n)
{
    auto *b = new QToolButton(m_header);
    b->setObjectName(QStringLiteral("%1DriveBtn%2")
                         .arg(m_side ? QStringLiteral("Right") : QStringLiteral("Left"))
                         .arg(n));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(14, 14));
    b->setGeometry(40 * n, 1, 37, 22);
    // A caption that does not fit beside the picture ends in "…", so it never passes for a
    // whole name; the hint names the rest. "&" is shown, never taken for an accelerator.
    const int room = 37 - (drive.kind > 0 ? 14 : 0) - 8;
    QString shown = b->fontMetrics().elidedText(drive.caption, Qt::ElideRight, room);
    if (shown.isEmpty() || shown == QStringLiteral("…"))
        shown = drive.caption.left(1) + QStringLiteral("…");
    b->setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
    b->setProperty("Caption", drive.caption);
    b->setProperty("MountPoint", drive.mountPoint);
    const auto [hint, kind] = DriveCaption(drive);
    const QString shownPoint = DisplayName(drive.mountPoint);
    b->setToolTip(hint.isEmpty() ? shownPoint : hint + QLatin1Char(' ') + shownPoint);
    b->setProperty("Hint", hint);
    b->setProperty("Tag", kind);
    if (kind > 0 && kind < m_driveImages.Count())
        b->setIcon(m_driveImages.Items()[kind]->Icon());
    GuardedConnect(b, &QToolButton::clicked, this, [this, b] {
        // Pressing a button releases the others of its row; a pressed one may be released.
        for (QToolButton *other : m_driveBtns)
            if (other != b)
                other->setChecked(false);
        DriveBtnClick(b);
    });
    b->show();
    return b;
}

void TPane::SetDrives(const std::vector<TDrive> &drives)
{
    ClearDrives();
    int n = 0;
    for (const TDrive &drive : drives)
        m_driveBtns.append(MakeDriveButton(drive, n++));
}

void TPane::ClearDrives()
{
    qDeleteAll(m_driveBtns);
    m_driveBtns.clear();
}

void TPane::DriveBtnClick(QToolButton *Sender)
{
    GetFileList(Sender->property("MountPoint").toString(), m_mask->text());
}

std::pair<QString, int> DriveCaption(const TDrive &drive)
{
    if (drive.source.startsWith(QLatin1String("/dev/fd")))
        return DriveCaptionOf(drive, QString()); // a floppy is never asked
    return DriveCaptionOf(drive, VolumeLabel(drive, QString()));
}

QString VolumeLabel(const TDrive &drive, const QString &Default)
{
    const TDriveProbe probe = SystemDriveProbe();
    TMountEntry entry;
    entry.mountPoint = drive.mountPoint;
    entry.source = drive.source;
    entry.fsType = drive.fsType;
    const QString label = probe.label ? probe.label(entry) : QString();
    return label.isEmpty() ? Default : label;
}
