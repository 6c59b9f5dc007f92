#include "search/TSearchPage.h"
#include "components/HistoryCombo.h"
#include "components/TJobWindow.h"
#include "components/TOpenFolder.h"
#include "components/ThemeIcon.h"
#include "fileops/EntryOps.h"
#include "folders/Folders.h"
#include "folders/TFolderJob.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/NativeName.h"
#include "platform/Paths.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "platform/TextFile.h"
#include "platform/Trash.h"
#include "search/SearchLogic.h"
#include "search/TFinder.h"
#include "search/TSearchHost.h"
#include "search/TSearchModel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

#include <sys/stat.h>

namespace {

const QString kFilesList = QStringLiteral("SF_Files.lst");
const QString kDirsList = QStringLiteral("SF_Dirs.lst");

// A regular file (a link counts by its target), told by the entry's own bytes.
bool IsExistingFile(const QByteArray &path)
{
    struct stat st
    {
    };
    return stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A share's result is not asked for again (a network call per click); the command itself says
// when the share refuses.
bool IsResultFile(const TSearchResult &r)
{
    return PathMayWait(r.folder) ? !r.isFolder : IsExistingFile(r.NativePath());
}

// The result's path for the commands that work on a file's bytes (delete, copy): a local name
// that is not UTF-8 keeps every byte, as the panes' names do.
QString BytePath(const TSearchResult &r)
{
    return PathMayWait(r.folder) ? r.Path() : NameFromNative(r.NativePath());
}

void Notice(const QString &text)
{
    Dialogs().MessageBox(text, QStringLiteral("Tavrix"), Mb::Ok);
}

// A result found below the longest path the system takes (the search reaches it by folder
// descriptors) cannot be named whole to the desktop, the trash or the copy: said, not failed
// in silence.
bool RefusedAsTooLong(const TSearchResult &r)
{
    if (PathMayWait(r.folder) || r.NativePath().size() < PATH_MAX)
        return false;
    Notice(QStringLiteral("Путь слишком длинный:\r") + DisplayName(NameFromNative(r.NativePath())));
    return true;
}

} // namespace

// ---- TSearchView ----------------------------------------------------------------------------

TSearchView::TSearchView(QWidget *parent, TSearchModel *model)
    : QTreeView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("SearchLV"));
    setProperty("Tag", 2);
    setModel(model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    const int widths[3] = {120, 60, 175};
    for (int c = 0; c < 3; ++c)
        header()->resizeSection(c, widths[c]);
}

int TSearchView::FirstSelected() const
{
    int first = -1;
    for (const QModelIndex &i : selectionModel()->selectedRows())
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

void TSearchView::keyPressEvent(QKeyEvent *event)
{
    emit KeyDown(event->key(), event->modifiers());
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QTreeView::keyPressEvent(event);
}

void TSearchView::keyReleaseEvent(QKeyEvent *event)
{
    emit KeyUp(event->key(), event->modifiers());
    QTreeView::keyReleaseEvent(event);
}

void TSearchView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit Click();
}

void TSearchView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

// ---- TSearchPage: building ------------------------------------------------------------------

TSearchPage::TSearchPage(QWidget *page, TSearchHost &host, TOpenFolder &picker, QObject *parent)
    : QObject(parent ? parent : page)
    , m_host(host)
{
    setObjectName(QStringLiteral("SearchPage"));
    Finder1 = new TFinder(this);
    Finder1->setObjectName(QStringLiteral("Finder1"));
    Finder1->SetDirectoryes({QStringLiteral("/")});
    Finder1->SearchSubDir = true;
    Finder1->ThreadPriority = tpNormal;
    Finder1->OnChangeDirectory = [this](QObject *sender, const QString &directory) {
        Guard([&] { Finder1ChangeDirectory(sender, directory); });
    };
    Finder1->OnFileFound = [this](QObject *sender, const QString &directory,
                                  const TSearchRec &rec) {
        Guard([&] { Finder1FileFound(sender, directory, rec); });
    };
    Finder1->OnCompleted = [this](QObject *sender) { Guard([&] { Finder1Completed(sender); }); };
    OpenFolder1 = &picker;

    BuildControls(page);
    BuildMenu();
    LoadHistory(ComboBox2, kFilesList);
    LoadHistory(ComboBox1, kDirsList);
}

TSearchPage::~TSearchPage()
{
    // The worker's events name the controls; it must end before they go.
    delete Finder1;
    Finder1 = nullptr;
}

void TSearchPage::BuildControls(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);
    auto row = [&] {
        auto *h = new QHBoxLayout;
        h->setSpacing(4);
        layout->addLayout(h);
        return h;
    };
    auto combo = [&](const QString &name, const QString &text) {
        auto *box = new QComboBox(page);
        box->setObjectName(name);
        box->setEditable(true);
        // The history is kept by Start, not by Enter in the box.
        box->setInsertPolicy(QComboBox::NoInsert);
        OfferHistoryAsPopup(box);
        box->setEditText(text);
        return box;
    };
    auto label = [&](const QString &name, const QString &text) {
        auto *l = new QLabel(text, page);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto edit = [&](const QString &name) {
        auto *e = new QLineEdit(page);
        e->setObjectName(name);
        return e;
    };
    auto button = [&](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, page);
        b->setObjectName(name);
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
        return b;
    };

    QHBoxLayout *r = row();
    ComboBox1 = combo(QStringLiteral("ComboBox1"), QStringLiteral("/"));
    r->addWidget(ComboBox1, 1);
    SpeedButton4 = new QToolButton(page);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setText(QStringLiteral("Обзор"));
    r->addWidget(SpeedButton4);
    SpeedButton5 = new QToolButton(page);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setIcon(ThemeIcon(QStringLiteral("go-previous"), QStyle::SP_ArrowBack));
    SpeedButton5->setAutoRaise(true);
    r->addWidget(SpeedButton5);

    r = row();
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Файл:"));
    r->addWidget(Label1);
    ComboBox2 = combo(QStringLiteral("ComboBox2"), QStringLiteral("*.bmp"));
    r->addWidget(ComboBox2, 1);

    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Размер[Kb] "));
    layout->addWidget(Label4);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("от                 до"));
    layout->addWidget(Label2);
    r = row();
    Edit1 = edit(QStringLiteral("Edit1"));
    r->addWidget(Edit1);
    Edit2 = edit(QStringLiteral("Edit2"));
    r->addWidget(Edit2);

    r = row();
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Текст:"));
    r->addWidget(Label3);
    Edit3 = edit(QStringLiteral("Edit3"));
    r->addWidget(Edit3, 1);

    r = row();
    StartSFBtn = button(QStringLiteral("StartSFBtn"), QStringLiteral("Start"));
    r->addWidget(StartSFBtn);
    StopSFBtn = button(QStringLiteral("StopSFBtn"), QStringLiteral("Stop"));
    StopSFBtn->setEnabled(false);
    r->addWidget(StopSFBtn);

    r = row();
    DirRB = new QRadioButton(QStringLiteral("Поиск в папке"), page);
    DirRB->setObjectName(QStringLiteral("DirRB"));
    DirRB->setChecked(true);
    r->addWidget(DirRB);
    NetRB = new QRadioButton(QStringLiteral("Поиск по сети"), page);
    NetRB->setObjectName(QStringLiteral("NetRB"));
    r->addWidget(NetRB);

    m_model = new TSearchModel(this);
    SearchLV = new TSearchView(page, m_model);
    layout->addWidget(SearchLV, 1);

    SearchSB = new QStatusBar(page);
    SearchSB->setObjectName(QStringLiteral("SearchSB"));
    SearchSB->setSizeGripEnabled(false);
    layout->addWidget(SearchSB);

    GuardedConnect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    GuardedConnect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    GuardedConnect(StartSFBtn, &QPushButton::clicked, this, [this] { StartSFBtnClick(); });
    GuardedConnect(StopSFBtn, &QPushButton::clicked, this, [this] { StopSFBtnClick(); });
    GuardedConnect(DirRB, &QRadioButton::clicked, this, [this] { DirRBClick(); });
    GuardedConnect(NetRB, &QRadioButton::clicked, this, [this] { NetRBClick(); });
    GuardedConnect(SearchLV, &TSearchView::Click, this, [this] { SearchLVClick(); });
    GuardedConnect(SearchLV, &TSearchView::DblClick, this, [this] { N1Click(); });
    GuardedConnect(SearchLV, &TSearchView::KeyDown, this,
                   [this](int key, Qt::KeyboardModifiers m) { SearchLVKeyDown(key, m); });
    GuardedConnect(SearchLV, &TSearchView::KeyUp, this,
                   [this](int key, Qt::KeyboardModifiers m) { SearchLVKeyUp(key, m); });
}

void TSearchPage::BuildMenu()
{
    SearchPM = new QMenu(SearchLV);
    SearchPM->setObjectName(QStringLiteral("SearchPM"));
    auto item = [this](QMenu *menu, const QString &name, const QString &text,
                       void (TSearchPage::*handler)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        if (handler)
            GuardedConnect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    auto separator = [](QMenu *menu, const QString &name) {
        QAction *a = menu->addSeparator();
        a->setObjectName(name);
        return a;
    };
    N1 = item(SearchPM, QStringLiteral("N1"), QStringLiteral("Открыть"), &TSearchPage::N1Click);
    SearchPM->setDefaultAction(N1);
    N24 = SearchPM->addMenu(QStringLiteral("Открыть с помощью"));
    N24->setObjectName(QStringLiteral("N24"));
    N24->menuAction()->setObjectName(QStringLiteral("N24"));
    N25 = item(N24, QStringLiteral("N25"), QStringLiteral("Выбрать программу"), nullptr);
    N26 = separator(N24, QStringLiteral("N26"));
    N6 = separator(SearchPM, QStringLiteral("N6"));
    N11 = item(SearchPM, QStringLiteral("N11"), QStringLiteral("Копировать в"),
               &TSearchPage::N11Click);
    N14 = item(SearchPM, QStringLiteral("N14"), QStringLiteral("Открыть директорию"),
               &TSearchPage::N14Click);
    N21 = separator(SearchPM, QStringLiteral("N21"));
    N22 = SearchPM->addAction(QStringLiteral("Удалить"));
    N22->setObjectName(QStringLiteral("N22"));
    // The window's delete command recognises the result list itself.
    GuardedConnect(N22, &QAction::triggered, this, [this] { m_host.DelBtnClick(); });
    N23 = item(SearchPM, QStringLiteral("N23"), QStringLiteral("Переименовать"),
               &TSearchPage::N23Click);

    const QStringList programs = m_host.OpenWithList();
    for (int i = 0; i < programs.size(); ++i)
        AddOpenWithItem(programs[i], i);

    SearchLV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SearchLV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { SearchPM->popup(SearchLV->viewport()->mapToGlobal(pos)); });
}

void TSearchPage::AddOpenWithItem(const QString &program, int tag)
{
    QAction *a = N24->addAction(QFileInfo(program).fileName());
    a->setIcon(QIcon(m_host.ShellIconBitmap(program)));
    a->setProperty("Tag", tag);
    GuardedConnect(a, &QAction::triggered, this, [this, tag] { OpenWithItemClick(tag); });
}

void TSearchPage::AdoptOpenWithMenu(QMenu *menu, QAction *choose, QAction *separator)
{
    SearchPM->removeAction(menu->menuAction());
    SearchPM->insertAction(N24->menuAction(), menu->menuAction());
    delete N24;
    N24 = menu;
    N25 = choose;
    N26 = separator;
}

void TSearchPage::LoadHistory(QComboBox *box, const QString &fileName)
{
    const QString path = ProgramFile(fileName);
    if (!QFileInfo::exists(path))
        return;
    QStringList lines;
    try {
        lines = ReadTextLines(path);
    } catch (const ETavrixError &e) {
        // An unreadable history must not stop the window from starting.
        ShowStandardError(e.Message());
        return;
    }
    const QString text = box->currentText();
    box->addItems(lines);
    box->setEditText(text);
}

// ---- TSearchPage: starting and stopping -----------------------------------------------------

void TSearchPage::SFbtnClick()
{
    if (QLineEdit *e = ComboBox1->lineEdit())
        e->deselect();
}

void TSearchPage::SpeedButton5Click()
{
    m_host.ShowLeftPane();
}

void TSearchPage::SpeedButton4Click()
{
    if (OpenFolder1->SelectFolder(QStringLiteral("Выбери путь"), QString()))
        ComboBox1->setEditText(OpenFolder1->Folder);
}

void TSearchPage::DirRBClick()
{
    SpeedButton4->setEnabled(true);
    ComboBox1->setEnabled(true);
    QPalette p = ComboBox1->palette();
    p.setColor(QPalette::Base, Qt::white);
    ComboBox1->setPalette(p);
}

void TSearchPage::NetRBClick()
{
    SpeedButton4->setEnabled(false);
    ComboBox1->setEnabled(false);
    QPalette p = ComboBox1->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    ComboBox1->setPalette(p);
}

void TSearchPage::Remember(QComboBox *box, const QString &fileName)
{
    const QString text = box->currentText();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    if (!RememberInHistory(items, text))
        return;
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(0);
    box->setEditText(text);
    try {
        WriteTextLines(ProgramFile(fileName), items);
    } catch (const ETavrixError &e) {
        // The search goes on; only the history could not be kept.
        ShowStandardError(e.Message());
    }
}

void TSearchPage::StartSFBtnClick()
{
    if (ComboBox2->currentText().isEmpty())
        return;
    const bool folderSearch = DirRB->isChecked();
    if (!folderSearch && m_host.ScanTreeEmpty()) {
        Notice(QStringLiteral("Перед поиском в сети, ее необходимо просканировать"));
        return;
    }
    if (folderSearch) {
        const QString folder = ComboBox1->currentText();
        if (folder.isEmpty()) {
            Notice(QStringLiteral("Не задан путь"));
            return;
        }
        if (!folder.endsWith(QLatin1Char('/')))
            ComboBox1->setEditText(folder + QLatin1Char('/'));
    }
    Remember(ComboBox2, kFilesList);
    if (folderSearch)
        Remember(ComboBox1, kDirsList);

    m_lowerKb = Edit1->text().isEmpty() ? 0 : SizeBound(Edit1->text());
    m_upperKb = Edit2->text().isEmpty() ? 0 : SizeBound(Edit2->text());

    Finder1->SetDirectoryes(folderSearch ? QStringList{ComboBox1->currentText()}
                                         : ShareFolders(m_host.ScannedShares()));
    if (Finder1->Directoryes().isEmpty()) {
        Notice(QStringLiteral("Не задан путь"));
        return;
    }
    Finder1->FileMask = ComboBox2->currentText();
    Finder1->ContainingText = Edit3->text();
    StartSFBtn->setEnabled(false);
    StopSFBtn->setEnabled(true);
    m_model->Clear();
    Finder1->Start();
}

void TSearchPage::ResetButtons()
{
    Finder1->Stop();
    SearchSB->showMessage(QStringLiteral("Найдено файлов ") + QString::number(m_model->Count()));
    StopSFBtn->setEnabled(false);
    StartSFBtn->setEnabled(true);
}

void TSearchPage::StopSFBtnClick()
{
    ResetButtons();
}

void TSearchPage::StopSearch()
{
    if (!Finder1->Running())
        return;
    StopSFBtnClick();
    // A stopped worker hands nothing over any more, so this wait is short.
    Finder1->Worker()->wait();
}

void TSearchPage::Finder1ChangeDirectory(QObject *, const QString &directory)
{
    SearchSB->showMessage(directory);
}

void TSearchPage::Finder1FileFound(QObject *, const QString &directory, const TSearchRec &fileinfo)
{
    const std::int64_t kb = SizeInKb(fileinfo.Size);
    if (!WithinBounds(kb, m_lowerKb, m_upperKb))
        return;
    TSearchResult r;
    r.caption = fileinfo.Name;
    r.nativeName = fileinfo.NativeName;
    r.folder = directory;
    r.nativeFolder = fileinfo.NativeFolder;
    r.size = fileinfo.Size;
    r.isFolder = fileinfo.Attr & 0x10;
    if (!r.isFolder)
        r.sizeText = QStringLiteral("%1 KB").arg(kb);
    m_model->Append(std::move(r));
}

void TSearchPage::Finder1Completed(QObject *)
{
    ResetButtons();
}

QString TSearchPage::StatusText() const
{
    return SearchSB->currentMessage();
}

// ---- TSearchPage: result commands -----------------------------------------------------------

int TSearchPage::Selected() const
{
    return SearchLV->FirstSelected();
}

bool TSearchPage::HasSelectedResult() const
{
    return Selected() >= 0;
}

QString TSearchPage::SelectedPath() const
{
    const int row = Selected();
    return row < 0 ? QString() : m_model->Result(row).Path();
}

QString TSearchPage::SelectedOpenPath() const
{
    QString path;
    return SelectedTextPath(path, false) ? path : QString();
}

std::optional<QString> TSearchPage::SelectedCaption() const
{
    const int row = Selected();
    if (row < 0)
        return std::nullopt;
    return m_model->Result(row).caption;
}

QString TSearchPage::SelectedFolder() const
{
    const int row = Selected();
    return row < 0 ? QString() : m_model->Result(row).folder;
}

bool TSearchPage::SelectedTextPath(QString &path, bool tell) const
{
    const int row = Selected();
    if (row < 0)
        return false;
    const TSearchResult &r = m_model->Result(row);
    path = r.Path();
    if (tell && RefusedAsTooLong(r))
        return false;
    if (r.PathIsText())
        return true;
    // The desktop and the copy take text paths; this name's bytes would become another name.
    if (tell)
        Notice(QStringLiteral("Имя файла нельзя передать другой программе:\r") + path);
    return false;
}

void TSearchPage::N1Click()
{
    QString path;
    // A script found on a stick is executable like every file there: asked first, as in a pane.
    if (SelectedTextPath(path, true))
        OpenChosenEntry(path);
}

void TSearchPage::N14Click()
{
    const int row = Selected();
    if (row < 0)
        return;
    const TSearchResult &r = m_model->Result(row);
    if (RefusedAsTooLong(r))
        return;
    if (QFile::encodeName(r.folder) != r.nativeFolder) {
        Notice(QStringLiteral("Имя файла нельзя передать другой программе:\r") + r.folder);
        return;
    }
    Shell().OpenFolder(r.folder);
}

void TSearchPage::OpenWithItemClick(int tag)
{
    const QStringList programs = m_host.OpenWithList();
    if (tag < 0 || tag >= programs.size())
        return;
    QString path;
    if (SelectedTextPath(path, true))
        Shell().OpenWith(programs[tag], path);
}

void TSearchPage::N11Click()
{
    const int row = Selected();
    if (row < 0 || RefusedAsTooLong(m_model->Result(row)) || !IsResultFile(m_model->Result(row)))
        return;
    const QString source = BytePath(m_model->Result(row));
    if (!OpenFolder1->SelectFolder(QStringLiteral("Куда копировать?"), QString()))
        return;
    m_host.CopyFileDir(source, OpenFolder1->Folder);
}

void TSearchPage::SearchCopy()
{
    const int row = Selected();
    if (row < 0 || !SearchLV->hasFocus())
        return;
    const QString rightFolder = m_host.RightFolder();
    const QString target = WithSlash(rightFolder);
    // A share folder is checked by the copy itself, as the panes' copy leaves it.
    if (!PathMayWait(target) && !NativeIsDir(target))
        return;
    const TSearchResult &r = m_model->Result(row);
    if (RefusedAsTooLong(r))
        return;
    const QString source = BytePath(r);
    if (Dialogs().MessageBox(QStringLiteral("копируемый файл:\r\r") + r.caption,
                             QStringLiteral("Подтверждаете копирование?"), Mb::YesNo) != Mb::IdYes)
        return;
    if (m_host.CopyFileDir(source, target))
        m_host.ListRightPane(rightFolder);
}

bool TSearchPage::SearchDelete()
{
    const int row = Selected();
    if (row < 0 || !SearchLV->hasFocus())
        return false;
    const TSearchResult r = m_model->Result(row);
    if (RefusedAsTooLong(r))
        return true;
    if (Dialogs().MessageBox(QStringLiteral("удаляемый файл:\r\r") + r.caption,
                             QStringLiteral("Подтверждаете удаление файлов?"),
                             Mb::YesNo) != Mb::IdYes)
        return true;
    const QString path = BytePath(r);
    if (PathMayWait(path)) {
        // A share has no trash: the result is deleted for good, and a refusal says why.
        ResultJob(
            path, QStringLiteral("Удаление…"),
            [path](TFolderSystem &system) { system.DeleteTree(path); },
            [this](int done) { m_model->RemoveRow(done); });
        return true;
    }
    if (ShellDelete(path))
        m_model->RemoveRow(row);
    return true;
}

void TSearchPage::ResultJob(const QString &path,
                            const QString &text,
                            std::function<void(TFolderSystem &)> work,
                            std::function<void(int row)> done)
{
    // One command at a time: the one before is given up.
    if (m_job) {
        m_job->disconnect(this);
        m_job->Cancel();
        m_job->deleteLater();
    }
    TFolderJob *job = TFolderJob::Start(
        path, [work](TFolderSystem &system, const std::atomic<bool> &) { work(system); }, this);
    m_job = job;
    WatchFolderJob(job, SearchLV->window(), text);
    GuardedConnect(job, &TFolderJob::Finished, this, [this, job, path, done] {
        job->deleteLater();
        if (m_job == job)
            m_job = nullptr;
        if (job->WasCancelled())
            return;
        if (!job->Error().isEmpty()) {
            Dialogs().ErrorBox(job->Error());
            return;
        }
        // The results may have changed meanwhile: the row is found again by its path.
        const int row = RowOfPath(path);
        if (row >= 0)
            done(row);
    });
}

int TSearchPage::RowOfPath(const QString &path) const
{
    for (int row = 0, n = m_model->Count(); row < n; ++row)
        if (m_model->Result(row).Path() == path)
            return row;
    return -1;
}

void TSearchPage::N23Click()
{
    const int row = Selected();
    if (row < 0 || RefusedAsTooLong(m_model->Result(row)))
        return;
    if (Dialogs().MessageBox(QStringLiteral("Вы уверены, что хотите переименовать файл?"),
                             QStringLiteral("Переименование"), Mb::OkCancel) != Mb::IdOk)
        return;
    const TSearchResult r = m_model->Result(row);
    QString answer = r.caption;
    if (!Dialogs().InputQuery(QStringLiteral("Переименование"), QStringLiteral("Введите новое имя"),
                              answer))
        return;
    if (answer.isEmpty() || answer == r.caption)
        return;
    if (PathMayWait(r.folder)) {
        if (r.isFolder || !IsPlainName(answer))
            return;
        const QString from = r.Path(), to = r.folder + answer;
        ResultJob(
            from, QStringLiteral("Переименование…"),
            [from, to](TFolderSystem &system) { system.Rename(from, to); },
            [this, answer](int done) { m_model->Rename(done, answer, answer.toUtf8()); });
        return;
    }
    if (!IsExistingFile(r.NativePath()))
        return;
    // A name with "/" would move the file into another folder; refused silently like any
    // failed rename here.
    if (!IsPlainName(answer))
        return;
    const QByteArray newName = QFile::encodeName(answer);
    if (!RenameNoReplace(r.NativePath(), r.nativeFolder + newName))
        return;
    m_model->Rename(row, answer, newName);
}

void TSearchPage::SearchLVClick()
{
    const int row = Selected();
    if (row < 0)
        return;
    if (!IsResultFile(m_model->Result(row)) || !m_host.ViewerShown())
        return;
    QString path;
    if (SelectedTextPath(path, false))
        m_host.ViewFile(path);
}

void TSearchPage::SearchLVKeyDown(int key, Qt::KeyboardModifiers)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        N1Click();
        break;
    case Qt::Key_Delete:
        m_host.DelBtnClick();
        break;
    case Qt::Key_F3:
        m_host.FastSeeBtnClick();
        break;
    case Qt::Key_F5:
        m_host.CopyBtnClick();
        break;
    case Qt::Key_F6:
        if (HasSelectedResult())
            m_host.ViewFileAsText(SelectedPath());
        break;
    default:
        break;
    }
}

void TSearchPage::SearchLVKeyUp(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        SearchLVClick();
}
