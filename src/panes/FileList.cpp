#include "app/TMainForm.h"
#include "panes/FolderReader.h"
#include "panes/PaneCompare.h"
#include "panes/PaneTexts.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/IconList.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

void TMainForm::GetFileList(QString Path, QString Mask, TPaneView *List)
{
    if (!List || Path.isEmpty() || !QFileInfo(Path).isDir())
        return;
    // Every command builds its paths from the path box; a relative one would follow the
    // program's current folder, which opening a program changes.
    if (QDir::isRelativePath(Path))
        Path = QDir::current().absoluteFilePath(Path);
    List->setUpdatesEnabled(false);
    List->Model()->Clear(); // before reading, so a large folder is never held twice
    Path = WithSlash(Path);
    Mask = NormaliseMask(Mask);
    PathBox(List)->setText(Path);

    TFolderListing listing = ReadFolder(Path, Mask, m_icons, UpIconIndex);
    SortPaneEntries(listing.entries, SortCol(List));
    List->Model()->SetEntries(std::move(listing.entries));
    List->setUpdatesEnabled(true);

    // The drive whose mount point is the longest prefix of the folder is the pane's drive.
    QList<QToolButton *> &buttons = DriveButtons(List);
    std::vector<QString> points;
    for (QToolButton *b : buttons)
        points.push_back(b->property("MountPoint").toString());
    const int index = DriveIndexForFolder(points, Path);
    if (index < 0)
        return;
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(i == index);
    bool ok = false;
    const auto [total, free] = DiskSpaceText(points[index], &ok);
    DiskLabel(List)->setText(ok ? QStringLiteral("Total=") + total + QStringLiteral(", Free=") +
                                      free
                                : QStringLiteral("Total=?, Free=?"));
}

std::pair<QString, QString> TMainForm::DiskSpaceText(const QString &root, bool *ok)
{
    double total = 0, free = 0;
    const bool known = DiskSpace(root, total, free);
    if (ok)
        *ok = known;
    if (!known)
        return {};
    return ::DiskSpaceText(total, free);
}

int TMainForm::ShellIconIndex(const QString &path)
{
    const QFileInfo info(path);
    TIconKind kind = TIconKind::File;
    if (info.isDir())
        kind = TIconKind::Folder;
    else if (info.isFile() && info.isExecutable())
        kind = TIconKind::Executable;
    return m_icons.IndexFor(info.fileName(), kind, info.isSymLink());
}

QIcon TMainForm::ShellIconHandle(const QString &path)
{
    // By name only: the file is not looked at.
    const QString name = QFileInfo(path).fileName();
    return m_icons.Icon(m_icons.IndexFor(name, TIconKind::File));
}

QPixmap TMainForm::ShellIconBitmap(const QString &path)
{
    QPixmap bitmap(16, 16);
    bitmap.fill(Qt::transparent);
    const QIcon icon = ShellIconHandle(path);
    if (!icon.isNull()) {
        QPainter p(&bitmap);
        icon.paint(&p, QRect(0, 0, 16, 16));
    }
    return bitmap;
}

int TMainForm::LeftLVCompare(TPaneView *Sender, const TPaneEntry &Item1, const TPaneEntry &Item2)
{
    return ComparePaneEntries(SortCol(Sender), Item1, Item2);
}

void TMainForm::LeftLVColumnClick(int column)
{
    LeftSortCol = static_cast<quint8>(column);
    LeftLV->Model()->Sort(LeftSortCol);
}

void TMainForm::RightLVColumnClick(int column)
{
    RightSortCol = static_cast<quint8>(column);
    RightLV->Model()->Sort(RightSortCol);
}

void TMainForm::LVCustomDrawItem(const TPaneEntry &item, QFont &font, QPalette &palette)
{
    StyleEntryText(item.attrs, 0, font, palette, QApplication::palette());
}

void TMainForm::LVCustomDrawSubItem(const TPaneEntry &item, int subItem, QFont &font, QPalette &palette)
{
    if (subItem != 0)
        StyleEntryText(item.attrs, subItem, font, palette, QApplication::palette());
}
