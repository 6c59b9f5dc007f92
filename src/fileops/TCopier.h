#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TAskCopyFrm;
class TCopyForm;
class TOptions;

/// The copy command's engine choice: the operating system's copy or the program's own copy
/// window, as the options say at the moment of each copy.
class TCopier : public QObject
{
    Q_OBJECT
public:
    /// \a prompt gives the overwrite prompt the own copy's window asks through; without one,
    /// or when it gives none, that window makes its own.
    TCopier(QWidget *owner, const TOptions &options, std::function<TAskCopyFrm *()> prompt = {});
    ~TCopier() override;

    /// Copies a source list (one full path, or full paths each followed by one zero character)
    /// into the existing folder Dest (with or without a trailing "/"); false, with nothing copied
    /// or shown, when Dest is not an existing folder. The own copy's window reports before the
    /// call returns: true when the copy reports success. The operating system's copy goes on
    /// after the call returns: true when it started. Either way \a done, when given, gets the
    /// copy's success at its end. Neither asks before nor lists a pane after: that is the
    /// caller's part.
    bool
    CopyFileDir(const QString &Source, const QString &Dest, std::function<void(bool)> done = {});
    /// The program's own copy: the copy window once per source, until one is stopped. The
    /// single form gives the window's verdict; the list form is true whatever each window
    /// reports.
    bool MyCopy(const QString &Source, const QString &Dest);
    /// Moves a source list into the existing folder Dest in the own window, one job for the
    /// whole list (the system's copy has no move); false, with nothing moved, when Dest is not
    /// an existing folder. \a done gets whether everything was moved.
    bool
    MoveFileDir(const QString &Source, const QString &Dest, std::function<void(bool)> done = {});
    /// The own copy's window, made on first use.
    TCopyForm *Form();

private:
    /// The copy window for the one source \a source: its verdict.
    bool CopyOne(const QString &source, const QString &Dest);
    /// The copy window once for each of \a sources until one is stopped: true.
    bool CopyEach(const QStringList &sources, const QString &Dest);

    QWidget *m_owner;
    const TOptions &m_options;
    TCopyForm *m_form = nullptr;
    std::function<TAskCopyFrm *()> m_prompt;
};
