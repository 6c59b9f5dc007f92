/*
 * Serves the scan page by switching halves; the right half turns to its files before the pane
 * lists the folder.
 */
#include "app/TNetHost.h"

#include "app/THalves.h"
#include "panes/TPane.h"

TNetHost::TNetHost(QObject *parent, THalves &halves, TPane &right)
    : QObject(parent)
    , m_halves(halves)
    , m_right(right)
{}

void TNetHost::ShowLeftFilePane()
{
    m_halves.Show(TLeftPage::Files);
}

void TNetHost::OpenInRightPane(const QString &folder)
{
    m_halves.Show(TRightPage::Files);
    m_right.GetFileList(folder, QString());
}
