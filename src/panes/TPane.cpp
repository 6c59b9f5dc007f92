/*
 * Builds one pane of a file manager (header, drive buttons, list, status line) and turns mouse and
 * key input on it into listings, selections, drags and signals. Keys in the list meet ListShortcut
 * first and LVKeyDown after it; moves to another folder end in GetFileList, with the mask box's
 * text beside the path. Work the pane does not do itself, such as renaming, leaves as a signal.
 * m_folder, the folder shown, ends in a slash, so an entry's path is m_folder plus its caption.
 * Folders read by a job are not checked on disk here, while local ones are.
 */
#include "panes/TPane.h"
#include "archive/ArchivePaths.h"
#include "components/TAnchorPanel.h"
#include "components/TEventHook.h"
#include "components/ThemeIcon.h"
#include "folders/Folders.h"
#include "panes/PaneNavigation.h"
#include "panes/TDragSource.h"
#include "panes/TDriveBar.h"
#include "panes/TPaneModel.h"
#include "panes/TPaneView.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/IconList.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

QLineEdit *HeaderEdit(const QString &name, const QFont &font, const QColor &background)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setFont(font);
    edit->setFrame(false);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, background);
    edit->setPalette(p);
    return edit;
}

// Key_Return is the key of the main block, Key_Enter the one on the keypad.
bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TPane::TPane(QWidget *page,
             int side,
             TShellIconList &icons,
             const TMyImageList &driveImages,
             QObject *parent)
    : QObject(parent)
    , m_side(side)
    , m_page(page)
    , m_icons(icons)
{
    // The order below matters: the drive bar needs the header, the view needs the model,
    // FitColumns measures with both, and Connect hooks into widgets that must all exist by then.
    setObjectName(side == 0 ? QStringLiteral("LeftPane") : QStringLiteral("RightPane"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildHeader(page);
    layout->addWidget(m_header);
    m_driveBar = new TDriveBar(m_header, side, driveImages, this);
    GuardedConnect(m_driveBar, &TDriveBar::Clicked, this,
                   [this](QToolButton *button) { DriveBtnClick(button); });
    m_model = new TPaneModel(m_icons, this);
    m_list = new TPaneView(page, side == 0 ? QStringLiteral("LeftLV") : QStringLiteral("RightLV"),
                           side, m_model);
    layout->addWidget(m_list, 1);
    m_status = new QLabel(page);
    m_status->setObjectName(side == 0 ? QStringLiteral("LeftStatus")
                                      : QStringLiteral("RightStatus"));
    m_status->setContentsMargins(3, 1, 3, 1);
    layout->addWidget(m_status);
    FitColumns();
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(m_sortCol, Qt::AscendingOrder);
    // The list starts in the colours of a pane without focus; the FocusIn hook that Connect
    // installs changes them.
    ShowFocus(false);
    Connect();
}

// Widens columns 1 to 4 until a typical text and the title fit. It never narrows a column and
// leaves column 0 alone.
void TPane::FitColumns()
{
    const QFontMetrics fm(m_list->font());
    const QFontMetrics headerFm(m_list->header()->font());
    const QDateTime sample(QDate(2026, 12, 28), QTime(23, 58, 58));
    const QLocale locale;
    // The long time format may hold a time zone, written "t"; it is taken out so that the sample
    // measures date and time only.
    const QString date = locale.toString(
        sample, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                    locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')));
    // The longest usual texts: a file under a terabyte, a full date, all four letters.
    const QString samples[5] = {QString(), QStringLiteral("999999999 KB"), QString(), date,
                                QStringLiteral("ASHR")};
    const int padding = 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    for (int c = 1; c < 5; ++c) {
        if (m_list->header()->sectionSize(c) == 0)
            continue; // the hidden "Type" column stays hidden
        const QString title = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // The wider of sample and title decides. With a sample of 80 pixels, a title of 60 and a
        // focus margin of 3, that is max(80, 68) + 18 = 98. An empty sample leaves the width to
        // the title.
        const int wanted =
            std::max(fm.horizontalAdvance(samples[c]), headerFm.horizontalAdvance(title) + 8) +
            padding;
        if (m_list->header()->sectionSize(c) < wanted)
            m_list->header()->resizeSection(c, wanted);
    }
}

// Shows which pane has the focus by the colour of its selected rows. The colours are fetched from
// the application's palette each time, because the list's own Highlight was overwritten by the
// call before and could not be restored from itself.
void TPane::ShowFocus(bool focused)
{
    QPalette p = m_list->palette();
    const QPalette app = QApplication::palette(m_list);
    if (focused) {
        p.setColor(QPalette::Active, QPalette::Highlight,
                   app.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Active, QPalette::HighlightedText,
                   app.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        p.setColor(QPalette::Active, QPalette::Highlight,
                   app.color(QPalette::Active, QPalette::Midlight));
        p.setColor(QPalette::Active, QPalette::HighlightedText,
                   app.color(QPalette::Active, QPalette::Text));
    }
    // Inactive repeats Active, so the selection keeps its colour when another window comes to the
    // front.
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    m_list->setPalette(p);
}

void TPane::BuildHeader(QWidget *page)
{
    const bool right = m_side != 0;
    // The right header's controls sit 21 pixels further in than the left one's.
    const int shift = right ? 21 : 0;
    // The rectangles below are meant for this width: 382 pixels on the left, 403 on the right.
    m_header = new TAnchorPanel(page, right ? QStringLiteral("Panel4") : QStringLiteral("Panel2"),
                                QSize(382 + shift, 46));
    m_header->setFixedHeight(46);
    m_header->setFrameShape(QFrame::NoFrame);

    m_dsLab = new QLabel(QStringLiteral("Disk Space"));
    m_dsLab->setObjectName(right ? QStringLiteral("RightDSLab") : QStringLiteral("LeftDSLab"));
    QFont labelFont(QStringLiteral("Times New Roman"));
    labelFont.setPixelSize(12);
    m_dsLab->setFont(labelFont);
    m_dsLab->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Right-aligned and growing leftwards from its right edge, as an auto-sized label does: a
    // long text ("скрытые файлы не показаны") reaches up to the drive buttons, which lie above it.
    m_header->Place(m_dsLab, QRect(1 + shift, 3, 377, 16), akTop | akRight);

    QFont maskFont = page->font();
    maskFont.setBold(true);
    m_mask = HeaderEdit(right ? QStringLiteral("RMask") : QStringLiteral("LMask"), maskFont,
                        QColor(245, 233, 233));
    m_mask->setText(QStringLiteral("*.*"));
    m_header->Place(m_mask, QRect(1, 26, 38, 19));

    QFont pathFont(QStringLiteral("Times New Roman"));
    pathFont.setPixelSize(13);
    pathFont.setBold(true);
    m_path = HeaderEdit(right ? QStringLiteral("RPath") : QStringLiteral("LPath"), pathFont,
                        QColor(242, 245, 233));
    // The box grows by the shift instead of moving, so it stays beside the mask box. It covers x
    // 40 to 323 on the left and 40 to 344 on the right, one pixel short of the up button at 325 or
    // 346.
    m_header->Place(m_path, QRect(40, 26, 284 + shift, 19), akLeft | akTop | akRight);

    // Takes x as the left header has it and adds the shift itself. The button accepts no focus, so
    // a click leaves the keyboard where it was.
    auto headerButton = [&](const QString &name, int x, const QString &hint, const QString &icon,
                            QStyle::StandardPixmap fallback) {
        auto *b = new QToolButton;
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(hint);
        b->setIcon(ThemeIcon(icon, fallback));
        b->setIconSize(QSize(14, 14));
        m_header->Place(b, QRect(x + shift, 26, 19, 20), akTop | akRight);
        return b;
    };
    m_up = headerButton(right ? QStringLiteral("RBtnUp") : QStringLiteral("LUpBtn"), 325,
                        QStringLiteral("Назад"), QStringLiteral("go-up"), QStyle::SP_ArrowUp);
    m_hist = headerButton(right ? QStringLiteral("RHistBtn") : QStringLiteral("LHistBtn"), 344,
                          QStringLiteral("Сохраненные пути"),
                          QStringLiteral("document-open-recent"), QStyle::SP_FileDialogBack);
    // HistoryRequested hands over this button, and the tag lets the receiver tell which side it
    // belongs to.
    m_hist->setProperty("Tag", m_side);
    m_rem = headerButton(right ? QStringLiteral("RRemBtn") : QStringLiteral("LRemBtn"), 363,
                         QStringLiteral("Сохранить путь"), QStringLiteral("bookmark-new"),
                         QStyle::SP_DialogSaveButton);
}

void TPane::Connect()
{
    GuardedConnect(m_list, &TPaneView::DblClick, this, [this] { LVDblClick(); });
    GuardedConnect(m_list, &TPaneView::KeyDown, this,
                   [this](int key, Qt::KeyboardModifiers m) { LVKeyDown(key, m); });
    GuardedConnect(m_list, &TPaneView::ColumnClick, this,
                   [this](int column) { LVColumnClick(column); });
    GuardedConnect(m_list, &TPaneView::MouseDown, this,
                   [this](Qt::MouseButton button, Qt::MouseButtons, Qt::KeyboardModifiers,
                          QPoint pos) { LVMouseDown(button, pos); });
    GuardedConnect(m_list, &TPaneView::MouseMove, this,
                   [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers m, QPoint pos) {
                       LVMouseMove(buttons, m, pos);
                   });
    // The text comes by reference and LVEdited writes to it, so this must remain a direct
    // connection, not a queued one.
    GuardedConnect(m_model, &TPaneModel::Edited, this,
                   [this](int row, QString &text) { LVEdited(row, text); });
    GuardedConnect(m_up, &QToolButton::clicked, this, [this] { UpBtnClick(); });
    // This is tied to the selection model the view has now; giving the view another model would
    // create a new one and leave this connection behind.
    GuardedConnect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { UpdateStatusSoon(); });
    // A model reset clears the selection without a selectionChanged signal, so the status line has
    // to follow the model's signals as well.
    GuardedConnect(m_model, &QAbstractItemModel::modelReset, this, [this] { UpdateStatusSoon(); });
    GuardedConnect(m_model, &QAbstractItemModel::layoutChanged, this,
                   [this] { UpdateStatusSoon(); });
    GuardedConnect(m_model, &QAbstractItemModel::dataChanged, this, [this] { UpdateStatusSoon(); });
    GuardedConnect(m_rem, &QToolButton::clicked, this, [this] { emit RememberRequested(); });

    const std::pair<QLineEdit *, void (TPane::*)(int)> boxes[] = {
        {m_path, &TPane::PathKeyDown},
        {m_mask, &TPane::MaskKeyDown},
    };
    for (const auto &[box, handler] : boxes) {
        // The handler is copied by an init capture because a structured binding cannot be captured
        // by name before C++20.
        TEventHook::Install(box, [this, handler = handler](QEvent *event) {
            if (event->type() != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Escape is tested before the handler, so that during a listing it works from the
            // boxes as it does from the list.
            if (key == Qt::Key_Escape && IsListing()) {
                Guard([&] { EscapeListing(); });
                return true;
            }
            Guard([&] { (this->*handler)(key); });
            // Enter lists the pane and goes no further: not into the box, not to the window.
            return IsEnter(key);
        });
    }
    // A path typed but not confirmed with Enter names no folder of the pane: show the pane's
    // folder again once the user leaves the box.
    TEventHook::Install(m_path, [this](QEvent *event) {
        // A popup, such as the box's own context menu, takes the focus too, but the user has not
        // left the box. Without this exception the typed text would be replaced as soon as the
        // menu opened.
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason &&
            !m_folder.isEmpty())
            m_path->setText(m_folder);
        return false;
    });
    // A key that ListShortcut takes is kept from the view; the others go on to it. Focus changes
    // only recolour the list, and a popup menu does not count as losing the focus.
    TEventHook::Install(m_list, [this](QEvent *event) {
        if (event->type() == QEvent::KeyPress) {
            bool handled = false;
            Guard([&] { handled = ListShortcut(*static_cast<QKeyEvent *>(event)); });
            return handled;
        }
        if (event->type() == QEvent::FocusIn)
            ShowFocus(true);
        else if (event->type() == QEvent::FocusOut &&
                 static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            ShowFocus(false);
        return false;
    });
    // The selection rectangle only looks on: false lets the view handle the same mouse event
    // afterwards.
    TEventHook::Install(m_list->viewport(), [this](QEvent *event) {
        BandMouse(event);
        return false;
    });
    TEventHook::Install(m_hist, [this](QEvent *event) {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        // Any button, as long as it is released over the button.
        const auto *release = static_cast<QMouseEvent *>(event);
        if (m_hist->rect().contains(release->position().toPoint()))
            Guard([&] { emit HistoryRequested(m_hist); });
        return false;
    });
}

const QList<QToolButton *> &TPane::DriveBtns() const
{
    return m_driveBar->Buttons();
}

void TPane::DriveBtnClick(QToolButton *Sender)
{
    if (const TDrive *drive = m_driveBar->DriveOf(Sender))
        GetFileList(drive->mountPoint, m_mask->text());
}

// With the folder "/home/ann/" and the caption "a.txt" this gives "/home/ann/a.txt". For the
// parent entry the result names no file, so callers must leave that row out.
QString TPane::EntryPath(int index) const
{
    return Folder() + m_list->Caption(index);
}

std::vector<int> TPane::Selection() const
{
    return m_list->SelectedIndexes();
}

QString TPane::CurrentCaption() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? m_list->Caption(current.row()) : QString();
}

// Compares captions exactly, case included, row by row, and gives the first match or -1.
int TPane::RowOf(const QString &caption) const
{
    for (int row = 0, n = m_list->Count(); row < n; ++row) {
        if (m_list->Caption(row) == caption)
            return row;
    }
    return -1;
}

// Puts the cursor in a fresh listing, so m_folder and the model must be the new ones already.
// After a refresh it goes back to the same caption, after going up it selects the entry just left,
// and otherwise it goes to the first row without selecting it.
void TPane::PlaceCurrent(const QString &previousFolder, const QString &previousCurrent)
{
    if (m_list->Count() == 0)
        return;
    QItemSelectionModel *selection = m_list->selectionModel();
    auto current = [&](int row, QItemSelectionModel::SelectionFlags flags) {
        const QModelIndex index = m_model->index(row, 0);
        selection->setCurrentIndex(index, flags | QItemSelectionModel::Rows);
        m_list->scrollTo(index);
    };
    // If the entry has vanished since, the cursor is left as it is and no other row is chosen.
    if (previousFolder == m_folder) {
        const int row = RowOf(previousCurrent);
        if (row >= 0)
            current(row, QItemSelectionModel::NoUpdate);
        return;
    }
    if (previousFolder.size() > m_folder.size() && previousFolder.startsWith(m_folder)) {
        // From "/home/ann/docs/" up to "/home/" the rest is "ann/docs/" and its first part "ann".
        // The closing slash of m_folder keeps "/homes/" from passing as a folder below "/home/".
        const QString cameFrom =
            previousFolder.mid(m_folder.size()).section(QLatin1Char('/'), 0, 0);
        // The name may be gone or belong to a plain file by now; then the first row gets the
        // cursor.
        const int row = RowOf(cameFrom);
        // Out of an archive's top, the one came from is the archive file.
        if (row >= 0 && !m_model->Entry(row).IsParent() &&
            (m_model->Entry(row).IsFolder() || PathInArchive(previousFolder))) {
            current(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    current(0, QItemSelectionModel::NoUpdate);
}

// Returns true for a key it has used up, even if the action found nothing to do.
bool TPane::ListShortcut(const QKeyEvent &key)
{
    // Keys on the keypad carry a modifier of their own; without removing it, Insert or Page Down
    // pressed there would match none of the tests below.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    // Counting sizes comes before listing: when both run, the first Escape stops the counting and
    // the second one the listing.
    if (key.key() == Qt::Key_Escape && IsCountingSizes()) {
        StopCountingSizes();
        return true;
    }
    // CountFolderSizes does its work inside the condition; when it returns false, Space goes on
    // through the other tests and then to the view.
    if (key.key() == Qt::Key_Space && mods == Qt::NoModifier && CountFolderSizes())
        return true;
    // Esc gives up the folder still being read; the pane keeps what it showed.
    if (key.key() == Qt::Key_Escape && IsListing()) {
        EscapeListing();
        return true;
    }
    if (key.key() == Qt::Key_Insert && mods == Qt::NoModifier) {
        ToggleCurrent();
        return true;
    }
    if (key.key() == Qt::Key_A && mods == Qt::ControlModifier) {
        SelectAllEntries();
        return true;
    }
    if (key.key() == Qt::Key_PageDown && mods == Qt::ControlModifier) {
        OpenCurrentAsArchive();
        return true;
    }
    if (key.key() == Qt::Key_R && mods == Qt::ControlModifier) {
        List();
        return true;
    }
    if (mods == Qt::AltModifier && (key.key() == Qt::Key_Left || key.key() == Qt::Key_Right)) {
        GoInTrail(key.key() == Qt::Key_Left ? -1 : 1);
        return true;
    }
    if (mods == Qt::AltModifier && key.key() == Qt::Key_Down) {
        ShowTrailMenu();
        return true;
    }
    if ((mods == Qt::ControlModifier && key.key() == Qt::Key_L) ||
        (mods == Qt::AltModifier && key.key() == Qt::Key_D)) {
        FocusPathBox();
        return true;
    }
    if (mods == Qt::ControlModifier && key.key() == Qt::Key_H) {
        emit HiddenToggleRequested();
        return true;
    }
    if (mods == Qt::ControlModifier && key.key() == Qt::Key_D) {
        emit SavedPathsRequested();
        return true;
    }
    return false;
}

void TPane::GoInTrail(int step)
{
    // A step from the menu may be longer than one. If the folder at -3 is gone, -4 is tried next,
    // always away from the current one, until Target gives an empty path past the end of the
    // trail.
    const int direction = step < 0 ? -1 : 1;
    for (; !m_trail.Target(step).isEmpty(); step += direction) {
        const QString target = m_trail.Target(step);
        // A share's folder is asked by its listing; a local one that is gone is passed over.
        if (PathReadByJob(target) || NativeIsDir(target)) {
            // Must be set before the call, since GetFileList itself receives only a path and a
            // mask.
            m_trailStep = step;
            GetFileList(target, m_mask->text());
            return;
        }
    }
}

void TPane::ShowTrailMenu()
{
    if (!m_trailMenu) {
        m_trailMenu = new QMenu(m_page);
        m_trailMenu->setObjectName(m_side == 0 ? QStringLiteral("LeftTrail")
                                               : QStringLiteral("RightTrail"));
    }
    // The menu is made once and reused. Clearing it deletes the actions it owns, and their
    // connections with them, so old items do not pile up.
    m_trailMenu->clear();
    const QStringList &folders = m_trail.Folders();
    for (int i = int(folders.size()) - 1; i >= 0; --i) {
        QAction *item = m_trailMenu->addAction(MenuText(DisplayName(folders.at(i))));
        item->setCheckable(true);
        item->setChecked(i == m_trail.Current());
        // Steps count from the current folder: with number 4 current, item 1 means -3. The step is
        // fixed here, when the menu is filled, not when an item is chosen.
        const int step = i - m_trail.Current();
        GuardedConnect(item, &QAction::triggered, this, [this, step] {
            if (step != 0)
                GoInTrail(step);
        });
    }
    if (folders.isEmpty())
        return;
    m_trailMenu->popup(m_path->mapToGlobal(QPoint(0, m_path->height())));
}

void TPane::FocusPathBox()
{
    m_path->setFocus(Qt::ShortcutFocusReason);
    m_path->selectAll();
}

// Marks or unmarks the row under the cursor and moves one row down; on the last row the cursor
// stays. The first mark replaces whatever was selected, while later ones add or remove just their
// own row.
void TPane::ToggleCurrent()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    QItemSelectionModel *selection = m_list->selectionModel();
    bool unmarked = false;
    // The parent entry names no file of this folder: it is never marked for a command.
    if (!m_model->Entry(row).IsParent()) {
        if (!m_list->HasMarks()) {
            // The entry an arrow selected becomes the first mark, whatever else was selected.
            selection->select(current,
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_list->SetMarks(true);
        } else {
            unmarked = m_list->IsSelected(row);
            m_list->SetSelected(row, !unmarked);
        }
    }
    int next = row;
    if (row + 1 < m_list->Count()) {
        next = row + 1;
        const QModelIndex index = m_model->index(next, 0);
        // NoUpdate moves the cursor alone; an ordinary move would select the next row and drop the
        // marks.
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        m_list->scrollTo(index);
    }
    // The last mark taken off: the commands act on the entry the cursor is on, as after an arrow.
    if (unmarked && !selection->hasSelection() && !m_model->Entry(next).IsParent())
        m_list->SetSelected(next, true);
}

void TPane::SelectAllEntries()
{
    std::vector<int> rows;
    const int n = m_list->Count();
    rows.reserve(size_t(n));
    for (int row = 0; row < n; ++row)
        if (!m_model->Entry(row).IsParent())
            rows.push_back(row);
    // The rows are gathered first and selected in one call. In a folder that has nothing but the
    // parent entry the list is empty, and marking is switched off.
    m_list->SelectRows(rows);
    m_list->SetMarks(!rows.empty());
}

void TPane::BandMouse(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        const QPoint pos = press->position().toPoint();
        // A press on an entry belongs to file dragging, which LVMouseMove handles; the rectangle
        // starts only in empty space.
        if (press->button() != Qt::LeftButton || m_list->indexAt(pos).isValid())
            return;
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, m_list->viewport());
        m_band->setGeometry(QRect(pos, QSize()));
        // The start point is kept apart from the geometry, which is normalized on each move and no
        // longer tells which corner the drag began at.
        m_band->setProperty("origin", pos);
        m_band->show();
        break;
    }
    case QEvent::MouseMove: {
        // A hidden rectangle means that no selection drag is under way.
        if (!m_band || !m_band->isVisible())
            return;
        const auto *move = static_cast<QMouseEvent *>(event);
        const QRect band =
            QRect(m_band->property("origin").toPoint(), move->position().toPoint()).normalized();
        m_band->setGeometry(band);
        // Rows whose caption the rectangle touches, as the list view of Windows selects; only
        // the rows under the rectangle are looked at, so a long list stays quick.
        std::vector<int> rows;
        // Right edge of the name column in the viewport's coordinates, so it follows horizontal
        // scrolling. A rectangle wholly to the right of it touches no caption and selects nothing.
        const int captionRight =
            m_list->header()->sectionViewportPosition(0) + m_list->header()->sectionSize(0);
        const int n = m_list->Count();
        if (n > 0 && band.left() < captionRight) {
            auto rowAt = [&](int y, int outside) {
                const QModelIndex at = m_list->indexAt(QPoint(1, y));
                return at.isValid() ? at.row() : outside;
            };
            // With five rows, a rectangle entirely below them gives top 5 and bottom 4, so the
            // loop does not run; drawn from there up into row 3 it gives 3 to 4. Above the
            // viewport the range begins at row 0, which takes in rows scrolled out of sight.
            const int top = band.top() < 0 ? 0 : rowAt(band.top(), n);
            const int bottom = rowAt(band.bottom(), n - 1);
            for (int row = top; row <= bottom && row < n; ++row) {
                if (!m_model->Entry(row).IsParent())
                    rows.push_back(row);
            }
        }
        // Without Ctrl each move replaces the selection, so rows the rectangle has left are
        // released. With Ctrl rows are only added, and one that was touched stays selected even
        // when the rectangle shrinks.
        const auto keep = move->modifiers() & Qt::ControlModifier
                              ? QItemSelectionModel::Select
                              : QItemSelectionModel::ClearAndSelect;
        m_list->selectionModel()->select(m_list->RowRanges(rows), keep);
        m_list->SetMarks(m_list->selectionModel()->hasSelection());
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_band)
            m_band->hide();
        break;
    default:
        break;
    }
}

namespace {
constexpr int kDragDistance = 10;
} // namespace

void TPane::LVMouseDown(Qt::MouseButton, QPoint pos)
{
    // Kept for LVMouseMove, which measures the distance from here and drags files only if the
    // press hit an entry.
    m_dragStart = pos;
    m_pressOnEntry = m_list->indexAt(pos).isValid();
}

void TPane::LVMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos)
{
    // An exact comparison: with both buttons held the flags equal neither value, and no drag
    // starts.
    if (buttons != Qt::LeftButton && buttons != Qt::RightButton)
        return;
    // From empty space the drag draws a selection rectangle instead.
    if (!m_pressOnEntry)
        return;
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    // Either axis is enough: a move of (9, 9) starts nothing, one of (10, 0) does.
    if (std::abs(pos.x() - m_dragStart.x()) < kDragDistance &&
        std::abs(pos.y() - m_dragStart.y()) < kDragDistance)
        return;
    QStringList paths;
    for (const int index : Selection()) {
        // The parent entry names no file: "folder/[..]" would be a path to nowhere.
        if (m_model->Entry(index).IsParent())
            continue;
        paths.append(EntryPath(index));
    }
    if (paths.isEmpty())
        return;
    // Returns only after the drop or its cancelling. The list may have changed by then, so the row
    // numbers gathered above must not be used after this call.
    TDragSource::Execute(m_list, paths);
    // The drop took the button's release: no context menu is owed for this press.
    m_list->ForgetPress();
}

namespace {

// A link whose target is gone (or a loop of links): following it finds nothing.
bool NamesNothing(const QString &link)
{
    struct stat st
    {
    };
    // stat follows the link. Other errors, such as a lack of rights, do not count, since the
    // target may well exist where we cannot see it.
    return ::stat(NativeName(link).constData(), &st) != 0 &&
           (errno == ENOENT || errno == ENOTDIR || errno == ELOOP);
}

bool IsFolder(const QString &path)
{
    return !path.isEmpty() && NativeIsDir(path);
}

} // namespace

// Also serves the Open key. The parent entry is dealt with first, because its caption is no part
// of a path; then folders read by a job, which never reach the disk checks further down.
void TPane::LVDblClick()
{
    const int index = m_list->FocusedEntry();
    if (index < 0)
        return;
    if (m_model->Entry(index).IsParent()) {
        UpBtnClick();
        return;
    }
    if (PathReadByJob(m_folder)) {
        // Such a folder's entries are known from the listing, never asked again here; the
        // desktop opens a share's file by its URL.
        const QString path = m_folder + m_list->Caption(index);
        if (m_model->Entry(index).IsFolder())
            GetFileList(path + QLatin1Char('/'), m_mask->text());
        else if (PathInArchive(m_folder))
            emit OpenEntryRequested(path);
        else
            Shell().Open(path);
        return;
    }
    // The local folder itself may have been removed since it was listed; then nothing is opened.
    if (!IsFolder(m_folder))
        return;
    const QString path = m_folder + m_list->Caption(index);
    if (NativeIsFile(path)) {
        // The desktop takes a file as a URL of valid text; another name would open another file.
        if (RefusedByDesktop(path))
            return;
        // Documents that are zip files inside (.docx, .jar) have no archive extension.
        if (HasArchiveExtension(path)) {
            // True passes the file on to the desktop if it proves to be no archive in spite of its
            // extension.
            OpenAsArchive(path, true);
            return;
        }
        // Whether the desktop managed to open it is not ours to report.
        OpenChosenEntry(path);
        return;
    }
    // A folder that cannot be read (or whose path is too long) is told by the listing.
    if (m_model->Entry(index).IsFolder() || NativeIsDir(path)) {
        GetFileList(path, m_mask->text());
        return;
    }
    // Reached when the entry is neither a file nor a folder. Only a link to nothing is reported;
    // anything else is passed over without a message.
    if (NativeIsLink(path) && NamesNothing(path))
        Dialogs().MessageBox(QStringLiteral("Ссылка указывает на несуществующий объект:\r") +
                                 DisplayName(path),
                             QStringLiteral("Tavrix"), Mb::Ok);
}

void TPane::OpenAsArchive(const QString &path, bool desktopIfNot)
{
    // Taken by the job the listing starts.
    m_openIfNoArchive = desktopIfNot ? path : QString();
    // The slash makes the file's name that of a folder: "/tmp/a.zip" is listed as "/tmp/a.zip/".
    GetFileList(path + QLatin1Char('/'), m_mask->text());
    // Cleared even if no job took it, or a later listing of some other folder would carry this
    // file along.
    m_openIfNoArchive.clear();
}

void TPane::OpenCurrentAsArchive()
{
    const int index = m_list->FocusedEntry();
    if (index < 0 || m_model->Entry(index).IsFolder() || PathMayWait(m_folder))
        return;
    const QString path = m_folder + m_list->Caption(index);
    // An archive inside an archive is read once copied out.
    if (PathInArchive(m_folder) || !NativeIsFile(path))
        return;
    // Any file libarchive reads: its listing says so when it is none.
    KeepAsArchive(path);
    // Asked only after KeepAsArchive, as the file's extension alone may not mark it as an archive.
    if (!SplitArchivePath(path + QLatin1Char('/'))) {
        Dialogs().ErrorBox(QStringLiteral("Не открывается как архив: ") + DisplayName(path));
        return;
    }
    // The user asked for an archive here, so a file that is none must not be handed to the desktop
    // instead.
    OpenAsArchive(path, false);
}

void TPane::UpBtnClick()
{
    if (m_folder.isEmpty())
        return;
    // Such a path is not tested on disk; its own system names the parent, and the listing finds
    // out whether it is there.
    if (PathReadByJob(m_folder)) {
        // Up ends at the top of the system (a share's host list), which has nothing above.
        const QString up = FolderSystemFor(m_folder)->Parent(m_folder);
        if (!up.isEmpty())
            GetFileList(up, m_mask->text());
        return;
    }
    // From a folder that was removed meanwhile, up is the nearest folder above that still is.
    QString up = m_folder;
    // From "/a/b/c/" with b removed, "/a/b/" fails the test and "/a/" is listed.
    do {
        const QString next = CutAfterPreviousSlash(up);
        // An unchanged path means nothing is left to cut off, as at the root; without this test
        // the loop could run forever.
        if (next == up)
            return;
        up = next;
    } while (!IsFolder(up));
    GetFileList(up, m_mask->text());
}

void TPane::PathKeyDown(int key)
{
    // Both boxes are read here, whichever of them had the key, and a path that starts at the home
    // folder is expanded first.
    if (IsEnter(key))
        GetFileList(ExpandHome(m_path->text(), QDir::homePath()), m_mask->text());
}

void TPane::MaskKeyDown(int key)
{
    // Enter in the mask box lists the path box's folder anew. A path typed there but not confirmed
    // is gone by then, as the box puts the pane's folder back when it loses the focus.
    PathKeyDown(key);
}

void TPane::LVKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Sees the keys ListShortcut did not take. Going up, opening and editing the name are done
    // here; the remaining commands leave as a signal.
    const TPaneKey command = PaneKeyCommand(key, modifiers);
    switch (command) {
    case TPaneKey::GoUp:
        UpBtnClick();
        break;
    case TPaneKey::Open:
        LVDblClick();
        break;
    case TPaneKey::EditLabel:
        if (m_list->FocusedEntry() >= 0)
            m_list->EditLabel(m_list->FocusedEntry());
        break;
    case TPaneKey::None:
        break;
    default:
        emit Command(command);
        break;
    }
}

void TPane::LVEdited(int item, QString &S)
{
    // The row keeps its name until the rename command has renamed the entry, with its checks
    // and its message when it cannot.
    const QString wanted = S;
    // S is the caller's own text: writing the old caption into it undoes the edit in the row, so
    // the typed name has to be saved first.
    S = m_list->Caption(item);
    // S holds the old name by now and wanted the typed one; an edit that ended unchanged asks for
    // no rename.
    if (wanted != S)
        emit RenameRequested(item, S, wanted);
}
