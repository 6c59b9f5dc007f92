#pragma once

#include <QString>
#include <QStringList>

/// Button and icon flags and results of a message box, with the classic message box values.
namespace Mb {
enum : int {
    Ok = 0x0,
    OkCancel = 0x1,
    YesNoCancel = 0x3,
    YesNo = 0x4,
    IconError = 0x10,
    IconQuestion = 0x20,
    IconWarning = 0x30,
    IconInformation = 0x40,
};
enum Result : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };
/// Answers of the replace question of the operating system's copy (IdCancel stops it).
enum ReplaceResult : int { IdReplace = 100, IdReplaceAll = 101, IdSkip = 102, IdSkipAll = 103 };
} // namespace Mb

/// Every message box, input box and picker of the program goes through this, so tests answer them.
class TDialogs
{
public:
    virtual ~TDialogs() = default;
    /// Returns one of Mb::Result.
    virtual int MessageBox(const QString &text, const QString &caption, int flags) = 0;
    /// An input box; false when cancelled. \a value holds the initial text and the answer.
    virtual bool InputQuery(const QString &caption, const QString &prompt, QString &value) = 0;
    /// The standard error box: title "Tavrix", OK, error icon.
    virtual void ErrorBox(const QString &text) = 0;
    /// The folder picker: \a title replaces its hint when not empty, \a startFolder is selected
    /// when it exists, \a withFiles shows files too. On OK, \a path is the selected item's path
    /// (a virtual item's display name), as it is, with no "/" added. False when cancelled.
    virtual bool
    SelectFolder(const QString &title, const QString &startFolder, bool withFiles, QString &path);
    /// The chooser of one file or folder; on OK, \a path is the selected item's path.
    virtual bool ChoosePath(QString &path);
    /// The program chooser of "Выбрать программу": a file dialog showing executable files; on OK,
    /// \a path is the chosen program's path.
    virtual bool ChooseProgram(QString &path);
    /// The standard replace question: replace, replace all, skip, skip all, cancel. Returns one
    /// of Mb::ReplaceResult or Mb::IdCancel. By default a Yes/No/Cancel box (replace/skip/cancel).
    virtual int AskReplace(const QString &text, const QString &caption);
    /// Whether to run an executable script or open it as a document: Mb::IdYes runs
    /// ("Запустить"), Mb::IdNo opens ("Открыть"), Mb::IdCancel does nothing. By default a
    /// Yes/No/Cancel box.
    virtual int AskRunScript(const QString &text, const QString &caption);
    /// The user name and password for \a resource ("smb://host/share/") after the server refused
    /// anonymous and guest; \a user holds the last name tried. False when cancelled; by default
    /// there is nobody to ask.
    virtual bool AskLogin(const QString &resource, QString &user, QString &password);
    /// Several notices of one operation in one box with OK, the list scrolling when long;
    /// \a icon is one of the Mb icon flags. By default one message box with the lines joined.
    virtual void ShowNotices(const QStringList &lines, const QString &caption, int icon);
};

/// The dialogs in use; the real Qt ones unless a test installed its own.
TDialogs &Dialogs();
/// Installs \a dialogs (not owned); nullptr restores the default.
void SetDialogs(TDialogs *dialogs);
/// Installs the dialogs used when nothing else is installed (the window library's Qt dialogs).
void SetDefaultDialogs(TDialogs *dialogs);

/// The error box text: a full stop is added when the last character sorts after ".".
QString StandardErrorText(const QString &message);
void ShowStandardError(const QString &message);
