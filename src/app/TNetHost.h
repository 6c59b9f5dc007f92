#pragma once

#include "netscan/TNetPage.h"

#include <QObject>

class THalves;
class TPane;

/// The scan page's host over the main window: the left file pane back, a share into the right.
class TNetHost : public QObject, public TNetPageHost
{
public:
    TNetHost(QObject *parent, THalves &halves, TPane &right);
    void ShowLeftFilePane() override;
    void OpenInRightPane(const QString &folder) override;

private:
    THalves &m_halves;
    TPane &m_right;
};
