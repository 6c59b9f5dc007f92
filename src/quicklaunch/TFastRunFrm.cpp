/*
 * The editor window of the quick-launch bar: it works straight on the bar's own list, so adding or
 * deleting an entry changes the list, the buttons, the rows and FastRun.lst at once, with no later
 * step to confirm or undo. Row k of the list box, entry k of the list and the button tagged k
 * stand for the same entry, and each change must keep the three in step. The edit fields and
 * m_iconSource are a draft that a row or a file choice fills and that only the "+" button turns
 * into an entry.
 */
#include "quicklaunch/TFastRunFrm.h"
#include "components/DialogPlace.h"
#include "components/TEventHook.h"
#include "components/TMyList.h"
#include "panes/ShellIcons.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "quicklaunch/FastRunPaths.h"
#include "quicklaunch/TFastRunBar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QToolButton>

namespace {
const QString kBadPath = QStringLiteral("Не правильно выбран путь или файл");

void BadPath()
{
    Dialogs().MessageBox(kBadPath, QStringLiteral("Tavrix"), Mb::Ok);
}
} // namespace

namespace {
// The editor's rows are 16 pixels high whatever the font asks for.
void AddRow(QListWidget *list, const QString &text)
{
    // Given its list as parent, the item appends itself, so the new row matches an entry just
    // added at the end.
    auto *item = new QListWidgetItem(text, list);
    item->setSizeHint(QSize(0, 16));
}
} // namespace

TFastRunFrm::TFastRunFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FastRunFrm"));
    setWindowTitle(QStringLiteral("Быстрый запуск"));
    setModal(true);
    setFixedSize(421, 165);
    // The window was laid out in a 13-pixel serif; fontconfig picks its stand-in.
    QFont::insertSubstitutions(
        QStringLiteral("Times New Roman"),
        {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    QFont font(QStringLiteral("Times New Roman"));
    // Pixels, not points: the places below are fixed in pixels, and a size in points would grow
    // with the screen's DPI.
    font.setPixelSize(13);
    setFont(font);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(27, 9, 179, 152);
    // A click on the row that is already current changes no row, so this signal is what refills
    // edited fields; the next one covers the keyboard.
    GuardedConnect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    GuardedConnect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });

    auto flat = [this](const QString &name, const QRect &place) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setGeometry(place);
        return b;
    };
    SpeedButton1 = flat(QStringLiteral("SpeedButton1"), QRect(2, 12, 23, 22));
    SpeedButton1->setText(QStringLiteral("+"));
    SpeedButton1->setToolTip(QStringLiteral("Добавить"));
    SpeedButton2 = flat(QStringLiteral("SpeedButton2"), QRect(2, 39, 23, 22));
    SpeedButton2->setText(QStringLiteral("−"));
    SpeedButton2->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    SpeedButton2->setToolTip(QStringLiteral("Удалить"));
    SpeedButton3 = flat(QStringLiteral("SpeedButton3"), QRect(372, 25, 44, 23));
    SpeedButton3->setText(QStringLiteral("обзор"));
    GuardedConnect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    GuardedConnect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    GuardedConnect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });

    auto label = [this](const QString &name, const QString &text, QPoint at) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->move(at);
        return l;
    };
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("название"), QPoint(210, 8));
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Icon"), QPoint(340, 9));
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Действие (файл, папка и т.п.)"),
                   QPoint(212, 58));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(211, 25, 126, 23);
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setGeometry(340, 23, 27, 27);
    icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setGeometry(342, 25, 23, 23);
    // A QLabel has no clicked signal, so the release of a mouse button over it stands for one.
    TEventHook::Install(icon, [this](QEvent *e) {
        if (e->type() != QEvent::MouseButtonRelease)
            return false;
        Guard([this] { iconClick(); });
        return true;
    });
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(212, 74, 205, 85);
}

void TFastRunFrm::showEvent(QShowEvent *event)
{
    CentreOnOwner(*this);
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as after minimising; refilling then would
    // lose the chosen row.
    if (!event->spontaneous())
        Guard([this] { FormShow(); });
}

void TFastRunFrm::FormShow()
{
    // Clearing and filling must not run ListBox1Click. Only the widget's own signals are blocked:
    // its model still updates the view.
    ListBox1->blockSignals(true);
    ListBox1->clear();
    if (m_bar && m_bar->List())
        for (int i = 0; i < m_bar->List()->Count(); ++i)
            AddRow(ListBox1, m_bar->List()->Items()[i]->Caption);
    ListBox1->setCurrentRow(-1);
    ListBox1->blockSignals(false);
}

void TFastRunFrm::ShowIcon(const QString &path)
{
    icon->setPixmap(ShellIconBitmap(path));
}

void TFastRunFrm::ListBox1Click()
{
    const int k = ListBox1->currentRow();
    if (k < 0 || !m_bar || !m_bar->List() || k >= m_bar->List()->Count())
        return;
    const TMyListItem &item = *m_bar->List()->Items()[k];
    Edit1->setText(item.Caption);
    Memo1->setPlainText(FastRunField(item, 0));
    // Kept for the next "+": a copy made from this entry takes its icon along when the target
    // holds a "/".
    m_iconSource = FastRunField(item, 1);
    // A bare name stands for a file in the program's folder.
    auto existing = [this](const QString &p) {
        // Plain joining, so ProgramDir has to end in "/": with "/opt/app/", the name "calc"
        // becomes "/opt/app/calc".
        return QDir::isAbsolutePath(p) ? p : m_bar->ProgramDir() + p;
    };
    if (!m_iconSource.isEmpty() && IsAbsoluteFile(existing(m_iconSource)))
        ShowIcon(existing(m_iconSource));
    else if (!FastRunField(item, 0).isEmpty() && IsAbsoluteFile(existing(FastRunField(item, 0))))
        ShowIcon(existing(FastRunField(item, 0)));
}

// On false the callers must leave the draft alone, as path may hold a rejected choice. Only a path
// that was chosen but does not exist brings up the message.
bool TFastRunFrm::ChooseExisting(QString &path)
{
    path.clear();
    if (!Dialogs().ChoosePath(path))
        return false;
    if (!IsAbsoluteFile(path) && !IsAbsoluteFolder(path)) {
        BadPath();
        return false;
    }
    return true;
}

// The chosen path becomes both target and icon source. A file also gives the name ("/usr/bin/gimp"
// gives "gimp"), while a folder leaves the name as typed.
void TFastRunFrm::SpeedButton3Click()
{
    QString path;
    if (!ChooseExisting(path))
        return;
    Memo1->setPlainText(path);
    m_iconSource = path;
    ShowIcon(path);
    if (IsAbsoluteFile(path))
        Edit1->setText(QFileInfo(path).fileName());
}

// Changes the draft's icon only; entries already in the list keep theirs.
void TFastRunFrm::iconClick()
{
    QString path;
    if (!ChooseExisting(path))
        return;
    m_iconSource = path;
    ShowIcon(path);
}

// Writes the whole list over the file, so lines that Build left out at start-up are gone after the
// first save. Callers check m_bar and its list first.
void TFastRunFrm::SaveList()
{
    m_bar->List()->Items().SaveToFile(m_bar->ProgramDir() + QStringLiteral("FastRun.lst"));
}

void TFastRunFrm::SpeedButton1Click()
{
    if (!m_bar || !m_bar->List())
        return;
    const QString t = Memo1->toPlainText();
    // The same rule Build applies at start-up, so what is accepted here loads next time. It also
    // refuses a line break, which this multi-line field lets the user type.
    const QString resolved = ResolveFastRunTarget(t, m_bar->ProgramDir());
    if (resolved.isEmpty()) {
        BadPath();
        return;
    }
    const QString name = Edit1->text();
    if (name.isEmpty())
        return;
    // A target without "/" can only have resolved to a file in the program's folder. It then
    // serves as its own icon, replacing one picked earlier: "calc" is stored as "calc" twice, and
    // the button gets both with the folder put in front.
    const bool hasFolder = t.contains(QLatin1Char('/'));
    if (!hasFolder)
        m_iconSource = t;
    TMyListItems &items = m_bar->List()->Items();
    TMyListItem *item = items.Add();
    item->Caption = name;
    item->Subitems = QStringList{t, m_iconSource};
    // Counted after the add, so n - 1 is the new entry's index: with two entries before, the
    // button is "b2" at x 50.
    const int n = items.Count();
    if (hasFolder)
        m_bar->AddFastRunButton(name, resolved, n - 1, m_iconSource);
    else
        m_bar->AddFastRunButton(name, m_bar->ProgramDir() + t, n - 1,
                                m_bar->ProgramDir() + m_iconSource);
    AddRow(ListBox1, name);
    SaveList();
}

void TFastRunFrm::SpeedButton2Click()
{
    const int k = ListBox1->currentRow();
    if (k < 0 || !m_bar || !m_bar->List() || k >= m_bar->List()->Count())
        return;
    // Button and entry go by the same k: with three entries and k = 1, the button tagged 2 becomes
    // 1, just as entry 2 moves to 1.
    m_bar->RemoveButton(k);
    m_bar->List()->Items().Delete(k);
    // Taking the current row out makes a neighbour current. Blocked signals keep that neighbour
    // out of the fields, so the deleted entry's draft stays and "+" can add it again at the end.
    ListBox1->blockSignals(true);
    delete ListBox1->takeItem(k);
    // With no row current, a second press of the button does not delete the neighbour.
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
    ListBox1->blockSignals(false);
    const QString file = m_bar->ProgramDir() + QStringLiteral("FastRun.lst");
    // An empty list is kept as no file at all, which Build takes as nothing to load. When the file
    // cannot be removed, the entry has already left the list and the bar.
    if (m_bar->List()->Count() > 0)
        SaveList();
    else if (QFile f(file); f.exists() && !f.remove())
        throw ETavrixError(file + QStringLiteral(": ") + f.errorString());
}
