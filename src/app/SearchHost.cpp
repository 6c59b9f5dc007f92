/*
 * Carries the search's requests to the main window. Most calls go straight through m_form to a
 * pane, the copier, the viewer or a button handler, and no result is kept here. The two scan
 * queries give fixed answers.
 */
#include "app/SearchHost.h"
#include "app/TMainForm.h"
#include "fileops/TCopier.h"
#include "panes/ShellIcons.h"
#include "panes/TPane.h"
#include "viewer/TViewerPage.h"

#include <QLineEdit>
#include <QTabWidget>

void TMainSearchHost::ShowLeftPane()
{
    m_form.LeftPC->setCurrentIndex(0);
}

QString TMainSearchHost::RightPathText() const
{
    return m_form.Pane(1).PathBox()->text();
}

void TMainSearchHost::ListRightPane(const QString &folder)
{
    m_form.Pane(1).GetFileList(folder, QString());
}

bool TMainSearchHost::CopyFileDir(const QString &Source, const QString &Dest)
{
    return m_form.Copier().CopyFileDir(Source, Dest);
}

bool TMainSearchHost::ViewerShown() const
{
    // Index 1 of RightPC is ViewTab; 0 is the file list and 2 the FTP page.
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
    // The leading :: is needed: without it the method would call itself without end.
    return ::ShellIconBitmap(path);
}

bool TMainSearchHost::ScanTreeEmpty() const
{
    // The scan page keeps no result tree yet: a network search always asks for a scan first.
    return true;
}

QList<TScannedShare> TMainSearchHost::ScannedShares() const
{
    // Must agree with ScanTreeEmpty: an empty tree has no shares to hand out.
    return {};
}
