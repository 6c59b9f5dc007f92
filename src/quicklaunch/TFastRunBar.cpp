#include "quicklaunch/TFastRunBar.h"
#include "components/TMyList.h"
#include "panes/ShellIcons.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"
#include "platform/Guard.h"
#include "platform/Shell.h"
#include "quicklaunch/FastRunPaths.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QToolButton>

QString ResolveFastRunTarget(const QString &target, const QString &programDir)
{
    // A line break would also split the entry's line in FastRun.lst.
    if (target.isEmpty() || target.contains(QLatin1Char('\n')) ||
        target.contains(QLatin1Char('\r')))
        return QString();
    if ((IsAbsoluteFile(target) && target.contains(QLatin1Char('/'))) || IsAbsoluteFolder(target))
        return target;
    if (!QDir::isAbsolutePath(target) && IsAbsoluteFile(programDir + target))
        return programDir + target;
    return QString();
}

TFastRunBar::TFastRunBar(
    QFrame *panel, QWidget *window, TPane &left, TPane &right, std::unique_ptr<TFastRunHost> host)
    : QObject(window)
    , Panel3(panel)
    , m_left(left)
    , m_right(right)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("FastRunBar"));
    PopupMenu3 = new QMenu(window);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    N27 = PopupMenu3->addAction(QStringLiteral("Настройка быстрого запуска"));
    N27->setObjectName(QStringLiteral("N27"));
    GuardedConnect(N27, &QAction::triggered, this, [this] { emit EditorRequested(); });
    Panel3->setContextMenuPolicy(Qt::CustomContextMenu);
    GuardedConnect(Panel3, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &pos) { PopupMenu3->popup(Panel3->mapToGlobal(pos)); });
}

TFastRunBar::~TFastRunBar() = default;

void TFastRunBar::Build(TMyList &list, const QString &programDir)
{
    m_list = &list;
    m_programDir = programDir;
    const QString file = programDir + QStringLiteral("FastRun.lst");
    if (!QFileInfo::exists(file))
        return;
    TMyListItems loaded;
    loaded.LoadFromFile(file);
    // Lines the bar cannot use are left out as the list is made: taking each out of the loaded
    // list in turn moved all the rest every time.
    TMyListItems &items = list.Items();
    items.Clear();
    for (int i = 0; i < loaded.Count(); ++i) {
        const TMyListItem &item = *loaded[i];
        const QString target = FastRunField(item, 0);
        const QString resolved = ResolveFastRunTarget(target, programDir);
        if (resolved.isEmpty())
            continue;
        const int index = items.Count();
        items.Add()->Assign(&item);
        // A target found in the program's folder shows its own icon, not the stored one.
        AddFastRunButton(item.Caption, resolved, index,
                         resolved == target ? FastRunField(item, 1) : resolved);
    }
}

QToolButton *TFastRunBar::AddFastRunButton(const QString &name,
                                           const QString &target,
                                           int index,
                                           const QString &iconSource)
{
    auto *b = new QToolButton(Panel3);
    b->setObjectName(QStringLiteral("b%1").arg(index));
    b->setAutoRaise(true);
    // The buttons take no focus, so a click leaves it on the pane list that had it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(index * 25, 2, 22, 23);
    b->setToolTip(name);
    b->setProperty("Tag", index);
    b->setIconSize(QSize(16, 16));
    const bool ownIcon = IsAbsoluteFile(iconSource) || IsAbsoluteFolder(iconSource);
    b->setIcon(QIcon(ShellIconBitmap(ownIcon ? iconSource : target)));
    GuardedConnect(b, &QToolButton::clicked, this, [this, b] { btn3Click(b); });
    // A button taken away by other hands must not stay in the row the bar renumbers.
    connect(b, &QObject::destroyed, this, [this, b] { m_buttons.removeOne(b); });
    b->show();
    m_buttons.append(b);
    return b;
}

QToolButton *TFastRunBar::Button(int index) const
{
    for (QToolButton *b : m_buttons)
        if (b->property("Tag").toInt() == index)
            return b;
    return nullptr;
}

void TFastRunBar::RemoveButton(int index)
{
    if (QToolButton *b = Button(index)) {
        m_buttons.removeOne(b);
        delete b;
    }
    for (QToolButton *b : m_buttons) {
        const int tag = b->property("Tag").toInt();
        if (tag <= index)
            continue;
        b->setObjectName(QStringLiteral("b%1").arg(tag - 1));
        b->setProperty("Tag", tag - 1);
        b->move(b->x() - 25, b->y());
    }
}

void TFastRunBar::btn3Click(QToolButton *Sender)
{
    const int index = Sender->property("Tag").toInt();
    if (!m_list || index < 0 || index >= m_list->Count())
        return;
    const QString path =
        ResolveFastRunTarget(FastRunField(*m_list->Items()[index], 0), m_programDir);
    if (IsAbsoluteFile(path)) {
        Shell().Open(path);
    } else if (IsAbsoluteFolder(path)) {
        // An empty mask lists every entry.
        if (m_right.LV()->hasFocus())
            m_right.GetFileList(path, QString());
        else if (m_host->LeftPaneShown())
            m_left.GetFileList(path, QString());
    }
    // A target gone since start-up is neither a program nor a folder: nothing happens.
}
