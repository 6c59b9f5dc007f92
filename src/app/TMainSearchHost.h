#pragma once

#include "search/TSearchHost.h"

class TMainForm;

/// The search page's window: the panes, the copy engine, the viewer and the scan of TMainForm.
class TMainSearchHost : public TSearchHost
{
public:
    explicit TMainSearchHost(TMainForm &form)
        : m_form(form)
    {}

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
};
