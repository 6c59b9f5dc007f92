#pragma once

#include "platform/Mounts.h"

#include <QList>
#include <QObject>

#include <vector>

class QToolButton;
class QWidget;
class TMyImageList;

/// A pane's row of drive buttons: it owns the drives and one checkable button for each, at
/// most one pressed, on the pane's header.
class TDriveBar : public QObject
{
    Q_OBJECT
public:
    /// The buttons go on \a header; \a side 0 names them LeftDriveBtnN, 1 RightDriveBtnN.
    TDriveBar(QWidget *header, int side, const TMyImageList &driveImages, QObject *parent);

    /// Makes the row anew: one button for each drive, in their order.
    void SetDrives(const std::vector<TDrive> &drives);
    void Clear();

    const std::vector<TDrive> &Drives() const { return m_drives; }
    const QList<QToolButton *> &Buttons() const { return m_buttons; }
    /// The drive of \a button, or null when it is none of this row's.
    const TDrive *DriveOf(const QToolButton *button) const;
    /// The kind the button of drive \a index shows: the drive's, a floppy's removable.
    int Kind(int index) const { return m_kinds.at(index); }
    /// The drive whose mount point is the longest prefix of \a folder, or -1.
    int IndexFor(const QString &folder) const;
    /// Only the button of drive \a index pressed; -1 releases them all.
    void Press(int index);

signals:
    /// A button was clicked; the others of the row are released already.
    void Clicked(QToolButton *button);

private:
    QToolButton *MakeButton(const TDrive &drive, int n);

    QWidget *m_header;
    int m_side;
    const TMyImageList &m_driveImages;
    std::vector<TDrive> m_drives;
    std::vector<int> m_kinds;
    QList<QToolButton *> m_buttons;
};

/// Hint and kind of a drive button; a floppy is never asked for its label.
std::pair<QString, int> DriveCaption(const TDrive &drive);
/// The drive's file system label, or \a Default.
QString VolumeLabel(const TDrive &drive, const QString &Default);
