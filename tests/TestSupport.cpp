/*
 * Stands in for the user and the desktop while tests drive the real main window. A box call is
 * logged in shown, then handed to onShow, and only then answered from its queue, so a handler can
 * still push the answer for the very box it is looking at. TAppFixture installs the scripted
 * dialogs and the recording shell before CreateForms and removes them after FreeForms. The helpers
 * that look up panes and controls go through the global MainForm, so the forms must exist.
 */
#include "TestSupport.h"

#include "app/Forms.h"
#include "app/THalves.h"
#include "app/TMainForm.h"
#include "panes/TDragSource.h"
#include "panes/TPane.h"
#include "panes/TPaneView.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

int TScriptedDialogs::MessageBox(const QString &text, const QString &caption, int flags)
{
    shown.append({TShownDialog::Message, text, caption, flags});
    if (onShow)
        onShow(shown.back());
    if (messageAnswers.empty())
        return defaultMessageAnswer;
    const int answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

// Returns false both for an empty queue and for a queued nullopt, and value then keeps the
// caller's text. The nullopt is popped, so a cancel uses up one answer. A queued empty string is
// an answer like any other.
bool TScriptedDialogs::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    shown.append({TShownDialog::Input, prompt, caption, 0, value});
    if (onShow)
        onShow(shown.back());
    if (inputs.empty())
        return false;
    const std::optional<QString> answer = inputs.front();
    inputs.pop_front();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

void TScriptedDialogs::ErrorBox(const QString &text)
{
    shown.append({TShownDialog::Error, text, QStringLiteral("Tavrix"), Mb::IconError});
    if (onShow)
        onShow(shown.back());
}

namespace {
// Shared by the folder, file and program choosers, each with its own queue. path is written only
// when true is returned.
bool TakeAnswer(std::deque<std::optional<QString>> &queue, QString &path)
{
    if (queue.empty())
        return false;
    const std::optional<QString> answer = queue.front();
    queue.pop_front();
    if (!answer)
        return false;
    path = *answer;
    return true;
}
} // namespace

bool TScriptedDialogs::SelectFolder(const QString &title,
                                    const QString &startFolder,
                                    bool withFiles,
                                    QString &path)
{
    shown.append({TShownDialog::Folder, title, startFolder, withFiles ? 1 : 0});
    if (onShow)
        onShow(shown.back());
    return TakeAnswer(folders, path);
}

bool TScriptedDialogs::ChoosePath(QString &path)
{
    shown.append({TShownDialog::Chooser, QString(), QString(), 0});
    if (onShow)
        onShow(shown.back());
    return TakeAnswer(choices, path);
}

bool TScriptedDialogs::ChooseProgram(QString &path)
{
    shown.append({TShownDialog::Program, QString(), QString(), 0});
    if (onShow)
        onShow(shown.back());
    return TakeAnswer(programs, path);
}

// Replace questions have a queue of their own, so a message box that comes up between two of them
// does not shift their answers.
int TScriptedDialogs::AskReplace(const QString &text, const QString &caption)
{
    shown.append({TShownDialog::Replace, text, caption, 0});
    if (onShow)
        onShow(shown.back());
    if (replaceAnswers.empty())
        return defaultReplaceAnswer;
    const int answer = replaceAnswers.front();
    replaceAnswers.pop_front();
    return answer;
}

// The lines become one entry, so a notice list counts as one shown box. Errors() does not report
// it, even with an error icon, because it goes by kind.
void TScriptedDialogs::ShowNotices(const QStringList &lines, const QString &caption, int icon)
{
    shown.append({TShownDialog::Notices, lines.join(QLatin1Char('\n')), caption, icon});
    if (onShow)
        onShow(shown.back());
}

QStringList TScriptedDialogs::Errors() const
{
    QStringList list;
    for (const TShownDialog &d : shown)
        if (d.kind == TShownDialog::Error)
            list.append(d.text);
    return list;
}

QStringList TScriptedDialogs::Messages() const
{
    QStringList list;
    for (const TShownDialog &d : shown)
        if (d.kind == TShownDialog::Message)
            list.append(d.text);
    return list;
}

QStringList TScriptedDialogs::Replaces() const
{
    QStringList list;
    for (const TShownDialog &d : shown)
        if (d.kind == TShownDialog::Replace)
            list.append(d.text);
    return list;
}

// Like the other methods of this shell, logs the call and returns true, so the caller sees
// success.
bool TRecordingShell::Open(const QString &path)
{
    calls.append({QStringLiteral("open"), QString(), path, {}, QString()});
    return true;
}

bool TRecordingShell::OpenDocument(const QString &path)
{
    calls.append({QStringLiteral("document"), QString(), path, {}, QString()});
    return true;
}

bool TRecordingShell::OpenWith(const QString &program, const QString &path)
{
    calls.append({QStringLiteral("openwith"), program, path, {path}, QString()});
    return true;
}

bool TRecordingShell::OpenFolder(const QString &folder)
{
    calls.append({QStringLiteral("folder"), QString(), folder, {}, QString()});
    return true;
}

bool TRecordingShell::Start(const QString &program,
                            const QStringList &arguments,
                            const QString &workingDir)
{
    calls.append({QStringLiteral("start"), program, QString(), arguments, workingDir});
    return true;
}

// QTemporaryDir replaces the XXXXXX with random characters and deletes the folder on destruction.
// TAVRIX_TEST_TMP has to be a string literal to be joined to the text after it.
TTestDir::TTestDir()
    : m_dir(QStringLiteral(TAVRIX_TEST_TMP "/tavrix-XXXXXX"))
{}

QString TTestDir::Path() const
{
    return m_dir.path() + QLatin1Char('/');
}

// An existing file is emptied first, as WriteOnly truncates. A file that cannot be opened ends the
// test program, so the returned path needs no check.
QString TTestDir::MakeFile(const QString &relative,
                           const QByteArray &content,
                           const QDateTime &modified) const
{
    const QString path = File(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    f.write(content);
    f.flush(); // a later flush would stamp the file with the current time again
    // The default QDateTime is invalid and leaves the time of writing. setFileTime needs the file
    // open, so it comes before close().
    if (modified.isValid())
        f.setFileTime(modified, QFileDevice::FileModificationTime);
    f.close();
    return path;
}

QString TTestDir::MakeDir(const QString &relative) const
{
    const QString path = File(relative);
    QDir().mkpath(path);
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

TAppFixture::TAppFixture(const std::function<void(const QString &)> &beforeCreate, bool show)
{
    qputenv("TAVRIX_DIR", QFile::encodeName(programDir.Path()));
    // The window's remembered place must not leak from one test, or from the user, into another.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(programDir.Path() + QStringLiteral(".config")));
    SetDialogs(&dialogs);
    SetShell(&shell);
    if (beforeCreate)
        beforeCreate(programDir.Path());
    CreateForms();
    if (show) {
        MainForm->show();
        if (!QTest::qWaitForWindowExposed(MainForm))
            qWarning("main window not exposed");
    }
}

// Both globals are cleared because the objects they point to die right after this body. Members
// are destroyed in reverse order, so the temporary folder is removed last, when the forms are long
// gone.
TAppFixture::~TAppFixture()
{
    if (MainForm)
        MainForm->close();
    FreeForms();
    SetShell(nullptr);
    SetDialogs(nullptr);
}

void InitTestApplication()
{
    InitApplication();
}

int Row(TPaneView *list, const QString &caption)
{
    for (int i = 0; i < list->Count(); ++i)
        if (list->Caption(i) == caption)
            return i;
    return -1;
}

QStringList Captions(TPaneView *list)
{
    QStringList names;
    for (int i = 0; i < list->Count(); ++i)
        names.append(list->Caption(i));
    return names;
}

// Any side but 0 means the right one, here and in the two lookups below. The result is null when
// no such child exists.
TPaneView *PaneList(int side)
{
    return MainForm->findChild<TPaneView *>(side == 0 ? QStringLiteral("LeftLV")
                                                      : QStringLiteral("RightLV"));
}

QLineEdit *PanePathBox(int side)
{
    return MainForm->findChild<QLineEdit *>(side == 0 ? QStringLiteral("LPath")
                                                      : QStringLiteral("RPath"));
}

QLineEdit *PaneMaskBox(int side)
{
    return MainForm->findChild<QLineEdit *>(side == 0 ? QStringLiteral("LMask")
                                                      : QStringLiteral("RMask"));
}

// A widget holds the keyboard focus only in the active window, so activation is awaited first.
// Each wait uses Qt's default limit of 5 seconds.
bool FocusOn(QWidget *widget)
{
    MainForm->activateWindow();
    if (!QTest::qWaitForWindowActive(MainForm))
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([widget] { return widget->hasFocus(); });
}

bool ListingDone(TPaneView *list)
{
    const TPane &pane = PaneOf(list);
    return QTest::qWaitFor([&pane] { return !pane.IsListing(); }, 30000);
}

// The listing is awaited before any name is looked up, or rows could still be missing. An unknown
// name returns false at once, with the names before it still selected.
bool ShowAndSelect(TPaneView *list, const QString &folder, const QStringList &names)
{
    PaneOf(list).GetFileList(folder, QStringLiteral("*.*"));
    if (!ListingDone(list) || !FocusOn(list))
        return false;
    list->clearSelection();
    for (const QString &name : names) {
        const int row = Row(list, name);
        if (row < 0)
            return false;
        list->SetSelected(row, true);
    }
    return list->SelCount() == names.size();
}

// Removes the tree \a name in \a dirFd by descriptors: its paths are too long to be named whole.
void RemoveTreeAt(int dirFd, const char *name)
{
    // O_DIRECTORY and O_NOFOLLOW make this fail for a plain file or a symbolic link. The branch
    // below then unlinks the link itself and never walks into its target.
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        unlinkat(dirFd, name, 0);
        return;
    }
    // fdopendir takes over fd and closedir closes it, so the recursive calls, which resolve names
    // against fd, must be done before. One descriptor stays open for each level of depth.
    if (DIR *dir = fdopendir(fd)) {
        while (const dirent *e = readdir(dir)) {
            const QByteArray entry(e->d_name);
            if (entry != "." && entry != "..")
                RemoveTreeAt(fd, e->d_name);
        }
        closedir(dir);
    }
    unlinkat(dirFd, name, AT_REMOVEDIR);
}

// The type is known only at run time, so the children are collected as plain QObjects and filtered
// with type.cast. That also accepts subclasses: asking for a base class can match several objects
// and stop the program.
QObject *FindInMainForm(const QMetaObject &type, const QString &name)
{
    QList<QObject *> found;
    const auto all = name.isEmpty() ? MainForm->findChildren<QObject *>()
                                    : MainForm->findChildren<QObject *>(name);
    for (QObject *object : all)
        if (type.cast(object))
            found.append(object);
    if (found.size() != 1)
        qFatal("%lld objects of type %s named \"%s\" under the main window, not one",
               static_cast<long long>(found.size()), type.className(), qPrintable(name));
    return found.front();
}

TPane &Pane(int side)
{
    for (TPane *pane : MainForm->findChildren<TPane *>())
        if (pane->Side() == side)
            return *pane;
    qFatal("no pane of side %d", side);
}

TPane &PaneOf(const TPaneView *list)
{
    for (TPane *pane : MainForm->findChildren<TPane *>())
        if (pane->LV() == list)
            return *pane;
    qFatal("no pane has the list %s", list ? qPrintable(list->objectName()) : "(null)");
}

THalves &Halves()
{
    return *Find<THalves>();
}

// data has to outlive both events, as they hold only its pointer. They go to the main window
// itself, not to the child under the point, and the drop is sent whether or not the enter event
// was accepted.
void DropFiles(const QStringList &paths, QPoint point)
{
    const std::unique_ptr<QMimeData> data(TDragSource::MakeMimeData(paths));
    QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(MainForm, &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(MainForm, &drop);
    // The window takes the dropped names at once and handles them after the drop has ended, by
    // a queued call to itself: that call is run here, so the test goes on once it has run.
    QCoreApplication::sendPostedEvents(MainForm, QEvent::MetaCall);
}

// The names are indexed by the enum's value, so their order must follow TLeftPage and a new page
// needs an entry here. QTest frees the text with delete[], hence the qstrdup copy.
char *toString(TLeftPage page)
{
    const char *names[] = {"TLeftPage::Files", "TLeftPage::Search", "TLeftPage::Scan"};
    return qstrdup(names[static_cast<int>(page)]);
}

char *toString(TRightPage page)
{
    const char *names[] = {"TRightPage::Files", "TRightPage::Viewer", "TRightPage::Ftp"};
    return qstrdup(names[static_cast<int>(page)]);
}
