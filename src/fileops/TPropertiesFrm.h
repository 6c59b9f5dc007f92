#pragma once

#include "fileops/FolderSize.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QFormLayout;
struct TFolderEntry;

/// The properties window of a file or folder: a window of its own that stays open until the user
/// closes it. A folder's size is counted on a worker thread and grows while the window shows.
class TPropertiesFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TPropertiesFrm(const QString &path, QWidget *parent = nullptr);
    /// An entry on a share, with what the share layer knows of it: name, folder, type, size,
    /// time and DOS attributes (no owner, group or permission bits there).
    TPropertiesFrm(const QString &url, const TFolderEntry &entry, QWidget *parent = nullptr);
    ~TPropertiesFrm() override;

    QLabel *NameLab = nullptr, *FolderLab = nullptr, *TypeLab = nullptr, *SizeLab = nullptr,
           *CountLab = nullptr, *ModifiedLab = nullptr, *AccessedLab = nullptr, *OwnerLab = nullptr,
           *GroupLab = nullptr, *PermLab = nullptr, *LinkLab = nullptr;

    /// The folder counter while it runs; null for a file or when the count is over.
    TFolderSizeThread *Counter() const { return m_counter; }
    /// True once a folder's count is complete (always for a file).
    bool IsCounted() const { return m_counted; }

signals:
    void SizeCounted();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFormLayout *MakeRows();
    QLabel *Row(QFormLayout *form, const QString &caption, const QString &name);
    void ShowTotals(qint64 bytes, qint64 files, qint64 folders);
    void StopCounter();

    QPointer<TFolderSizeThread> m_counter;
    bool m_counted = false;
};

/// The size text of the properties window: "1 234 567 байт" with the units beside.
QString PropertiesSizeText(qint64 bytes);

/// "Свойства": opens a new properties window of \a path (a file, folder or link) and returns it;
/// nothing happens, and null is returned, for a path that does not exist. Where the facts may
/// wait on the network they are read as a job, the window opening when they come (null now).
TPropertiesFrm *ShowProperties(QWidget *parent, const QString &path);
