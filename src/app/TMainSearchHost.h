#pragma once

#include "search/TSearchHost.h"

#include <functional>

class TCopier;
class THalves;
class TMainForm;
class TNetPage;
class TPane;
class TViewerPage;

/// The search page's window: the halves, the right pane, the copy engine, the viewer, the scan
/// and the window's own commands.
class TMainSearchHost : public TSearchHost
{
public:
    TMainSearchHost(TMainForm &form,
                    THalves &halves,
                    TPane &right,
                    TCopier &copier,
                    const QStringList &openWith)
        : m_form(form)
        , m_halves(halves)
        , m_right(right)
        , m_copier(copier)
        , m_openWith(openWith)
    {}
    /// The pages the window builds after the search page: the viewer, built when asked, and
    /// the scan page when it is built (null before: no scan has run).
    void Attach(std::function<TViewerPage &()> viewer, std::function<const TNetPage *()> net)
    {
        m_viewer = std::move(viewer);
        m_net = std::move(net);
    }

    void ShowLeftPane() override;
    QString RightFolder() const override;
    void ListRightPane(const QString &folder) override;
    bool CopyFileDir(const QString &Source, const QString &Dest) override;
    bool ViewerShown() const override;
    void ViewFile(const QString &path) override;
    void FastSeeBtnClick() override;
    void ViewFileAsText(const QString &path) override;
    void CopyBtnClick() override;
    void DelBtnClick() override;
    QStringList OpenWithList() const override;
    QPixmap ShellIconBitmap(const QString &path) override;
    bool ScanTreeEmpty() const override;
    QList<TScannedShare> ScannedShares() const override;

private:
    TMainForm &m_form;
    THalves &m_halves;
    TPane &m_right;
    TCopier &m_copier;
    const QStringList &m_openWith;
    std::function<TViewerPage &()> m_viewer;
    std::function<const TNetPage *()> m_net;
};
