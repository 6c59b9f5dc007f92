#include "app/TMainSearchHost.h"
#include "app/TMainForm.h"
#include "fileops/TCopier.h"
#include "netscan/TNetPage.h"
#include "panes/ShellIcons.h"
#include "panes/TPane.h"
#include "viewer/TViewerPage.h"

#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>

#include <memory>

void TMainSearchHost::ShowLeftPane()
{
    m_form.LeftPC->setCurrentIndex(0);
}

QString TMainSearchHost::RightFolder() const
{
    return m_form.Pane(1).Folder();
}

void TMainSearchHost::ListRightPane(const QString &folder)
{
    m_form.Pane(1).GetFileList(folder, QString());
}

bool TMainSearchHost::CopyFileDir(const QString &Source, const QString &Dest)
{
    // The system's copy ends after this returns: the right pane, which the page lists on a
    // true answer, is listed again then to show what the copy made.
    auto returned = std::make_shared<bool>(false);
    QPointer<TPane> right(&m_form.Pane(1));
    const bool ok = m_form.Copier().CopyFileDir(Source, Dest, [returned, right](bool copied) {
        if (*returned && copied && right)
            right->GetFileList(right->Folder(), QString());
    });
    *returned = true;
    return ok;
}

bool TMainSearchHost::ViewerShown() const
{
    return m_form.RightPC->currentIndex() == 1;
}

void TMainSearchHost::ViewFile(const QString &path)
{
    m_form.ViewFile(path);
}

void TMainSearchHost::FastSeeBtnClick()
{
    m_form.FastSeeBtnClick();
}

void TMainSearchHost::ViewFileAsText(const QString &path)
{
    m_form.ViewerPage().ViewFileAsText(path);
}

void TMainSearchHost::CopyBtnClick()
{
    m_form.CopyBtnClick();
}

void TMainSearchHost::DelBtnClick()
{
    m_form.DelBtnClick();
}

QStringList TMainSearchHost::OpenWithList() const
{
    return m_form.OpenWithList;
}

QPixmap TMainSearchHost::ShellIconBitmap(const QString &path)
{
    return ::ShellIconBitmap(path);
}

bool TMainSearchHost::ScanTreeEmpty() const
{
    return !m_form.NetPage().HasResult();
}

QList<TScannedShare> TMainSearchHost::ScannedShares() const
{
    // Hosts at the top level, their shares below them, in the tree's order.
    QList<TScannedShare> shares;
    const QTreeWidget *tree = m_form.NetPage().tvResult;
    for (int h = 0; h < tree->topLevelItemCount(); ++h) {
        const QTreeWidgetItem *host = tree->topLevelItem(h);
        for (int s = 0; s < host->childCount(); ++s)
            shares.append({host->text(0), host->child(s)->text(0)});
    }
    return shares;
}
