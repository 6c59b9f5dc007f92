/*
 * Lays out a row of drive buttons on a pane's header and turns their clicks into one signal that
 * carries the button. Drives, kinds and buttons sit in three parallel containers, so one index
 * serves for all of them; SetDrives fills them in step and Clear empties them together. Caption,
 * hint and picture are settled while a button is made, which may ask the drive probe for the
 * volume's label.
 */
#include "panes/TDriveBar.h"

#include "components/TMyImageList.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"

#include <QToolButton>

TDriveBar::TDriveBar(QWidget *header, int side, const TMyImageList &driveImages, QObject *parent)
    : QObject(parent)
    , m_header(header)
    , m_side(side)
    , m_driveImages(driveImages)
{
    setObjectName(side ? QStringLiteral("RightDriveBar") : QStringLiteral("LeftDriveBar"));
}

QToolButton *TDriveBar::MakeButton(const TDrive &drive, int n)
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
    // Buttons stand on a grid of 40 pixels and are 37 wide: button 2 covers x 80 to 116.
    b->setGeometry(40 * n, 1, 37, 22);
    // A caption that does not fit beside the picture ends in "…", so it never passes for a
    // whole name; the hint names the rest. "&" is shown, never taken for an accelerator.
    const int room = 37 - (drive.kind > 0 ? 14 : 0) - 8;
    QString shown = b->fontMetrics().elidedText(drive.caption, Qt::ElideRight, room);
    // In so little room the elided text may be a bare "…" or nothing; the first letter is then put
    // back, so "home" reads "h…".
    if (shown.isEmpty() || shown == QStringLiteral("…"))
        shown = drive.caption.left(1) + QStringLiteral("…");
    b->setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
    const auto [hint, kind] = DriveCaption(drive);
    const QString shownPoint = DisplayName(drive.mountPoint);
    b->setToolTip(hint.isEmpty() ? shownPoint : hint + QLatin1Char(' ') + shownPoint);
    b->setProperty("Hint", hint);
    b->setProperty("Tag", kind);
    // Kind 0 and kinds past the end of the image list leave the button with its text alone.
    if (kind > 0 && kind < m_driveImages.Count())
        b->setIcon(m_driveImages.Items()[kind]->Icon());
    m_kinds.push_back(kind);
    GuardedConnect(b, &QToolButton::clicked, this, [this, b] {
        // Pressing a button releases the others of its row; a pressed one may be released.
        for (QToolButton *other : m_buttons)
            if (other != b)
                other->setChecked(false);
        emit Clicked(b);
    });
    b->show();
    return b;
}

void TDriveBar::SetDrives(const std::vector<TDrive> &drives)
{
    // The argument must not be the list Drives() returns: Clear would empty it before it is
    // copied.
    Clear();
    m_drives = drives;
    int n = 0;
    for (const TDrive &drive : m_drives)
        m_buttons.append(MakeButton(drive, n++));
}

void TDriveBar::Clear()
{
    // Deletes the buttons at once, so pointers got from Buttons() or DriveOf() are dead from here
    // on.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_drives.clear();
    m_kinds.clear();
}

const TDrive *TDriveBar::DriveOf(const QToolButton *button) const
{
    const qsizetype index = m_buttons.indexOf(button);
    return index < 0 ? nullptr : &m_drives[size_t(index)];
}

int TDriveBar::IndexFor(const QString &folder) const
{
    std::vector<QString> points;
    for (const TDrive &drive : m_drives)
        points.push_back(drive.mountPoint);
    return DriveIndexForFolder(points, folder);
}

void TDriveBar::Press(int index)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(i == index);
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
    // A probe without a label function counts the same as a volume without a label: both give
    // Default.
    const QString label = probe.label ? probe.label(entry) : QString();
    return label.isEmpty() ? Default : label;
}
