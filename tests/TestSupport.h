#pragma once

// Fixtures shared by the window tests: a fresh program folder, dialogs that tests answer,
// a shell that records what would be opened, and the real main window.

#include "app/THalves.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

/// A message, input or error box that the program showed.
struct TShownDialog
{
    /// Folder: text = title, caption = start folder, flags = 1 with files. Chooser: the file
    /// chooser.
    /// Notices: the lines of a notice list joined by "\n", flags = its icon.
    enum Kind { Message, Input, Error, Replace, Folder, Chooser, Program, Notices } kind;
    QString text;
    QString caption;
    int flags = 0;
    QString initial = {}; ///< an input box's initial text
};

/// Answers the program's dialogs from queues; a box with no queued answer gets the default.
class TScriptedDialogs : public TDialogs
{
public:
    std::deque<int> messageAnswers;              ///< Mb::Result values, in order
    std::deque<std::optional<QString>> inputs;   ///< nullopt cancels the input box
    std::deque<std::optional<QString>> folders;  ///< folder picker answers; nullopt cancels
    std::deque<std::optional<QString>> choices;  ///< file chooser answers; nullopt cancels
    std::deque<std::optional<QString>> programs; ///< program chooser answers; nullopt cancels
    int defaultMessageAnswer = Mb::IdOk;
    std::deque<int> replaceAnswers; ///< Mb::ReplaceResult values or Mb::IdCancel, in order
    int defaultReplaceAnswer = Mb::IdCancel;
    QList<TShownDialog> shown;
    /// Called when a box is shown, before the answer is taken (for tests that look at the window).
    std::function<void(const TShownDialog &)> onShow;

    int MessageBox(const QString &text, const QString &caption, int flags) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    void ErrorBox(const QString &text) override;
    bool SelectFolder(const QString &title,
                      const QString &startFolder,
                      bool withFiles,
                      QString &path) override;
    bool ChoosePath(QString &path) override;
    bool ChooseProgram(QString &path) override;
    int AskReplace(const QString &text, const QString &caption) override;
    void ShowNotices(const QStringList &lines, const QString &caption, int icon) override;

    QStringList Errors() const;
    QStringList Messages() const;
    /// The replace questions asked.
    QStringList Replaces() const;
};

/// Records what the program asked the desktop to open or start; starts nothing.
class TRecordingShell : public TShell
{
public:
    struct Call
    {
        QString what; ///< "open", "document", "openwith", "folder", "start"
        QString program;
        QString path;
        QStringList arguments;
        QString workingDir;
    };
    QList<Call> calls;
    bool Open(const QString &path) override;
    bool OpenDocument(const QString &path) override;
    bool OpenWith(const QString &program, const QString &path) override;
    bool OpenFolder(const QString &folder) override;
    bool
    Start(const QString &program, const QStringList &arguments, const QString &workingDir) override;
};

/// A temporary folder under the build tree (not /tmp: tmpfs may lack user extended attributes).
class TTestDir
{
public:
    TTestDir();
    bool IsValid() const { return m_dir.isValid(); }
    /// The folder, ending in "/".
    QString Path() const;
    QString File(const QString &relative) const { return Path() + relative; }
    /// Creates a file (and its folders) with \a content; optional modification time.
    QString MakeFile(const QString &relative,
                     const QByteArray &content = {},
                     const QDateTime &modified = {}) const;
    QString MakeDir(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

/// The real windows started in an empty program folder (TAVRIX_DIR), with scripted dialogs and
/// a recording shell. The main window is shown, so its drive bars and panes are filled.
class TAppFixture
{
public:
    /// \a beforeCreate runs after TAVRIX_DIR is set, before the windows are created, so a test
    /// can put Tavrix.ini or list files into the program folder.
    explicit TAppFixture(const std::function<void(const QString &programDir)> &beforeCreate = {},
                         bool show = true);
    ~TAppFixture();

    TTestDir programDir;
    TScriptedDialogs dialogs;
    TRecordingShell shell;
};

class TPaneView;
/// Index of the entry with \a caption in a pane list, or -1.
int Row(TPaneView *list, const QString &caption);
/// The captions of a pane list in list order.
QStringList Captions(TPaneView *list);

/// Once per test program: the application's own set-up (icon theme, dialogs, translations).
void InitTestApplication();

class QWidget;
/// Activates the main window and gives \a widget the keyboard focus; false when that failed.
bool FocusOn(QWidget *widget);
/// Waits until the pane of \a list reads no folder by a job (a share's listing); false when it
/// still does after a long while.
bool ListingDone(TPaneView *list);
/// Lists \a folder in \a list, focuses it and selects exactly the entries \a names; false when
/// any of that failed.
bool ShowAndSelect(TPaneView *list, const QString &folder, const QStringList &names);

class QLineEdit;
/// The main window's pane list, path box and mask box of a side (0 left, 1 right), found by their
/// objectNames so that tests do not depend on which object owns them.
TPaneView *PaneList(int side);
QLineEdit *PanePathBox(int side);
QLineEdit *PaneMaskBox(int side);

/// Removes the tree \a name in the folder \a dirFd by descriptors, for trees whose paths are
/// too long to be named whole.
void RemoveTreeAt(int dirFd, const char *name);

struct QMetaObject;
class QObject;
class QPoint;
class TPane;
/// The one object under the main window of type \a type named \a name (of any name when
/// \a name is empty). Stops the test program when there is none or more than one: a test must
/// never go on with a control other than the one it names.
QObject *FindInMainForm(const QMetaObject &type, const QString &name);
/// The main window's control, action, menu or part of type T named \a name (of any name when
/// none is given), by FindInMainForm: Find<QToolButton>("CopyBtn"), Find<QAction>("N8"),
/// Find<TSearchPage>().
template<class T>
T *Find(const char *name = nullptr)
{
    return static_cast<T *>(FindInMainForm(T::staticMetaObject, QString::fromUtf8(name)));
}
/// The pane of a side (0 left, 1 right).
TPane &Pane(int side);
/// The pane whose list is \a list.
TPane &PaneOf(const TPaneView *list);
/// The window's two halves: which page each shows, and the switch.
THalves &Halves();
/// Drops \a paths, as another program's drag offers them, at \a point (the main window's
/// coordinates), and lets the window handle the drop before it returns.
void DropFiles(const QStringList &paths, QPoint point);

/// The page names in QCOMPARE's messages.
char *toString(TLeftPage page);
char *toString(TRightPage page);
