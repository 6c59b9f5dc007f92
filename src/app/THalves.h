#pragma once

#include "components/HalfPages.h"

#include <QObject>

class QTabWidget;
class QWidget;

/// The window's two halves: the page controls LeftPC and RightPC with their pages, which page
/// each shows, and the switch between them.
class THalves : public QObject
{
    Q_OBJECT
public:
    /// Builds LeftPC (FileTab, SFTab, NetTab) and RightPC (FilesTab, ViewTab, ftptab) on
    /// \a window, their tabs hidden.
    explicit THalves(QWidget *window);

    TLeftPage Left() const;
    TRightPage Right() const;
    bool Shows(TLeftPage page) const { return Left() == page; }
    bool Shows(TRightPage page) const { return Right() == page; }
    void Show(TLeftPage page);
    void Show(TRightPage page);

    /// The page widget the controls of \a page are built on.
    QWidget *Page(TLeftPage page) const;
    QWidget *Page(TRightPage page) const;
    /// The page controls themselves, for the window's layout.
    QTabWidget *LeftPC() const { return m_left; }
    QTabWidget *RightPC() const { return m_right; }

private:
    QTabWidget *m_left;
    QTabWidget *m_right;
};
