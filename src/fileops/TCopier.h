#pragma once

#include <QString>

class QWidget;
class TCopyForm;
class TOptions;

/// The copy command's engine choice: the operating system's copy or the program's own copy
/// window, as the options say at the moment of each copy.
class TCopier
{
public:
    TCopier(QWidget *owner, const TOptions &options);
    ~TCopier();

    /// Copies a source list (one full path, or full paths each followed by one zero character)
    /// into the existing folder Dest (with or without a trailing "/"). True when the copy
    /// reports success; false, with nothing copied or shown, when Dest is not an existing
    /// folder. Neither asks before nor lists a pane after: that is the caller's part.
    bool CopyFileDir(const QString &Source, const QString &Dest);
    /// The program's own copy: the copy window once per source. The single form gives the
    /// window's verdict; the list form is true whatever each window reports.
    bool MyCopy(const QString &Source, const QString &Dest);
    /// The own copy's window, made on first use.
    TCopyForm *Form();

private:
    QWidget *m_owner;
    const TOptions &m_options;
    TCopyForm *m_form = nullptr;
};
