#include "platform/Dialogs.h"
#include "platform/Errors.h"

#include <cstring>

namespace {
// Without a window library the program can still report errors on standard error.
class TConsoleDialogs : public TDialogs
{
public:
    int MessageBox(const QString &text, const QString &caption, int flags) override
    {
        qWarning("%s: %s", qPrintable(caption), qPrintable(text));
        return (flags & 0xF) == Mb::Ok ? Mb::IdOk : Mb::IdCancel;
    }
    bool InputQuery(const QString &, const QString &, QString &) override { return false; }
    void ErrorBox(const QString &text) override { qWarning("Tavrix: %s", qPrintable(text)); }
};

TConsoleDialogs g_console;
TDialogs *g_default = &g_console;
TDialogs *g_current = nullptr;
} // namespace

bool TDialogs::SelectFolder(const QString &, const QString &, bool, QString &)
{
    return false;
}

bool TDialogs::ChoosePath(QString &)
{
    return false;
}

bool TDialogs::ChooseProgram(QString &)
{
    return false;
}

bool TDialogs::AskLogin(const QString &, QString &, QString &)
{
    return false;
}

void TDialogs::ShowNotices(const QStringList &lines, const QString &caption, int icon)
{
    MessageBox(lines.join(QLatin1Char('\r')), caption, Mb::Ok | icon);
}

int TDialogs::AskRunScript(const QString &text, const QString &caption)
{
    return MessageBox(text, caption, Mb::YesNoCancel | Mb::IconQuestion);
}

int TDialogs::AskReplace(const QString &text, const QString &caption)
{
    switch (MessageBox(text, caption, Mb::YesNoCancel | Mb::IconQuestion)) {
    case Mb::IdYes:
        return Mb::IdReplace;
    case Mb::IdNo:
        return Mb::IdSkip;
    default:
        return Mb::IdCancel;
    }
}

TDialogs &Dialogs()
{
    return g_current ? *g_current : *g_default;
}

void SetDialogs(TDialogs *dialogs)
{
    g_current = dialogs;
}

void SetDefaultDialogs(TDialogs *dialogs)
{
    g_default = dialogs ? dialogs : &g_console;
}

QString StandardErrorText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowStandardError(const QString &message)
{
    Dialogs().ErrorBox(StandardErrorText(message));
}

QString SystemErrorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}
