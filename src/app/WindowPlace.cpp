// The window as the user left it: place, split between the halves, column widths; and the
// ways between the two halves.
#include "app/TMainForm.h"
#include "components/TEventHook.h"
#include "ftp/TFtpPage.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "search/TSearchPage.h"
#include "settings/TWindowState.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace {

/// A strip the user drags to share the width between the halves.
class TSplitHandle : public QWidget
{
public:
    TSplitHandle(QWidget *parent, std::function<void(int x)> moved)
        : QWidget(parent)
        , m_moved(std::move(moved))
    {
        setObjectName(QStringLiteral("SplitHandle"));
        setCursor(Qt::SplitHCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            m_moved(mapToParent(event->position().toPoint()).x());
    }

private:
    std::function<void(int)> m_moved;
};

} // namespace

void TMainForm::BuildSplitHandle()
{
    m_splitHandle = new TSplitHandle(this, [this](int x) {
        if (width() <= 0)
            return;
        m_splitPermille = std::clamp(x * 1000 / width(), 100, 900);
        FormResize();
    });
}

void TMainForm::RestorePlace()
{
    const TWindowState state = LoadWindowState(WindowStateFile());
    m_splitPermille = state.splitPermille;
    for (int side = 0; side < 2; ++side)
        m_lastFolders[side] = state.folders[side];
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    if (PlaceIsOnScreen(state.geometry, screens)) {
        if (state.frame && !state.maximized) {
            // The frame goes where it was: placing the client area before the window manager
            // framed it put the frame there and the window one title bar lower at every start.
            resize(state.geometry.size());
            move(*state.frame);
        } else {
            setGeometry(state.geometry);
        }
        KeepOnScreen(false);
    }
    if (state.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    for (TPane *pane : {m_left, m_right}) {
        const QList<int> &widths = state.columns[pane->Side()];
        for (int c = 0; c < widths.size() && c < pane->LV()->header()->count(); ++c)
            pane->LV()->header()->resizeSection(c, widths[c]);
        pane->LVColumnClick(state.sortColumns[pane->Side()]);
    }
    FormResize();
}

void TMainForm::RememberPlace()
{
    TWindowState state;
    state.maximized = isMaximized();
    if (state.maximized) {
        // The place it goes back to; where its frame would be is the window manager's to say.
        state.geometry = normalGeometry();
    } else {
        state.geometry = geometry();
        state.frame = pos();
    }
    state.splitPermille = m_splitPermille;
    for (TPane *pane : {m_left, m_right}) {
        for (int c = 0; c < pane->LV()->header()->count(); ++c)
            state.columns[pane->Side()].append(pane->LV()->header()->sectionSize(c));
        state.sortColumns[pane->Side()] = pane->SortCol();
        state.folders[pane->Side()] = pane->Folder();
    }
    // Losing the place is no reason to bother the user at every close.
    SaveWindowState(WindowStateFile(), state);
}

QWidget *TMainForm::OtherHalfList(const TPane &from) const
{
    const TPane &other = &from == m_left ? *m_right : *m_left;
    const QTabWidget *half = &from == m_left ? RightPC : LeftPC;
    if (half->currentIndex() == 0)
        return other.LV();
    if (half == RightPC && half->currentIndex() == 2)
        return m_ftp->FTPLV;
    if (half == LeftPC && half->currentIndex() == 1)
        return m_search->SearchLV;
    return nullptr;
}

void TMainForm::HookTabToOtherHalf(QWidget *list, const TPane &half)
{
    TEventHook::Install(list, [this, &half](QEvent *event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        if (QWidget *other = OtherHalfList(half))
            other->setFocus(key->key() == Qt::Key_Tab ? Qt::TabFocusReason
                                                      : Qt::BacktabFocusReason);
        return true;
    });
}
