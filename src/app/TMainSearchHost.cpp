/*
 * Passes the search page's requests on to the halves, the right pane, the copier, the viewer and
 * the main form, which must outlive this object. Attach has to run before the viewer and scan
 * calls, since calling an empty std::function throws. Only the copy adds logic of its own.
 */
#include "app/TMainSearchHost.h"
#include "app/THalves.h"
#include "app/TMainForm.h"
#include "fileops/TCopier.h"
#include "netscan/TNetPage.h"
#include "panes/ShellIcons.h"
#include "panes/TPane.h"
#include "viewer/TViewerPage.h"

#include <QPointer>

#include <memory>

void TMainSearchHost::ShowLeftPane()
{
    m_halves.Show(TLeftPage::Files);
}

QString TMainSearchHost::RightFolder() const
{
    return m_right.Folder();
}

void TMainSearchHost::ListRightPane(const QString &folder)
{
    m_right.GetFileList(folder, QString());
}

bool TMainSearchHost::CopyFileDir(const QString &Source, const QString &Dest)
{
    // The system's copy ends after this returns: the right pane, which the page lists on a
    // true answer, is listed again then to show what the copy made.
    auto returned = std::make_shared<bool>(false);
    QPointer<TPane> right(&m_right);
    const bool ok = m_copier.CopyFileDir(Source, Dest, [returned, right](bool copied) {
        // A copy that ends inside the call is left to the page. A later one lists the folder the
        // pane shows by then, unless the pane is gone.
        if (*returned && copied && right)
            right->GetFileList(right->Folder(), QString());
    });
    *returned = true;
    return ok;
}

bool TMainSearchHost::ViewerShown() const
{
    return m_halves.Shows(TRightPage::Viewer);
}

void TMainSearchHost::ViewFile(const QString &path)
{
    m_viewer().ViewFile(path);
}

void TMainSearchHost::FastSeeBtnClick()
{
    m_form.FastSeeBtnClick();
}

void TMainSearchHost::ViewFileAsText(const QString &path)
{
    m_viewer().ViewFileAsText(path);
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
    return m_openWith;
}

QPixmap TMainSearchHost::ShellIconBitmap(const QString &path)
{
    // The leading colons pick the free function; without them the method would call itself without
    // end.
    return ::ShellIconBitmap(path);
}

bool TMainSearchHost::ScanTreeEmpty() const
{
    const TNetPage *net = m_net();
    // A scan page not yet built counts as empty, like one without a result.
    return !net || !net->HasResult();
}

QList<TScannedShare> TMainSearchHost::ScannedShares() const
{
    const TNetPage *net = m_net();
    return net ? net->ScannedShares() : QList<TScannedShare>();
}
