#pragma once

#include "components/HalfPages.h"

#include <QObject>

#include <functional>

class QStackedWidget;
class QWidget;

/// The window's two halves: the page controls LeftPC and RightPC with their pages, which page
/// each shows, and the switch between them.
class THalves : public QObject
{
    Q_OBJECT
public:
    /// Builds LeftPC (FileTab, SFTab, NetTab) and RightPC (FilesTab, ViewTab, ftptab) on
    /// \a window: plain stacks, as their tabs were never shown.
    explicit THalves(QWidget *window);

    TLeftPage Left() const;
    TRightPage Right() const;
    bool Shows(TLeftPage page) const { return Left() == page; }
    bool Shows(TRightPage page) const { return Right() == page; }
    void Show(TLeftPage page);
    void Show(TRightPage page);

    /// \a build makes the controls of \a page on its page widget when the page is first shown
    /// or asked for: start-up builds only the pages on the screen.
    void SetBuilder(TLeftPage page, std::function<void(QWidget *)> build);
    void SetBuilder(TRightPage page, std::function<void(QWidget *)> build);
    /// Whether the controls of \a page are there (no builder, or it has run).
    bool Built(TLeftPage page) const { return !m_build[0][static_cast<int>(page)]; }
    bool Built(TRightPage page) const { return !m_build[1][static_cast<int>(page)]; }

    /// The page widget of \a page, its controls built.
    QWidget *Page(TLeftPage page);
    QWidget *Page(TRightPage page);
    /// The page controls themselves, for the window's layout.
    QStackedWidget *LeftPC() const { return m_left; }
    QStackedWidget *RightPC() const { return m_right; }

private:
    QWidget *BuiltPage(QStackedWidget *pc, int side, int index);

    std::function<void(QWidget *)> m_build[2][3];
    QStackedWidget *m_left;
    QStackedWidget *m_right;
};
