/*
 * Routes the program's message boxes and questions to whichever TDialogs object is installed, and
 * words the error texts shown in them. Dialogs() picks the override if one is set, else the
 * default, which starts as a console object that prints and declines. The TDialogs base versions
 * of the pickers and the login decline too, while the richer questions are reduced to a plain
 * MessageBox, so an implementation must supply just the three pure virtual methods.
 */
#include "platform/Dialogs.h"
#include "platform/Errors.h"

#include <cerrno>
#include <cstring>

namespace {
// Without a window library the program can still report errors on standard error.
class TConsoleDialogs : public TDialogs
{
public:
    int MessageBox(const QString &text, const QString &caption, int flags) override
    {
        // The texts are passed as arguments, not as the format, so a percent sign in a file name
        // is printed as it stands.
        qWarning("%s: %s", qPrintable(caption), qPrintable(text));
        // The low four bits hold the button set and the icon sits above them. A Yes/No/Cancel
        // question is 0x3 | 0x20 = 0x23, which masks to 3 and is answered with cancel; a box with
        // OK alone masks to 0 and is acknowledged.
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
    // The two "all" answers cannot come from this version, so a caller is asked again for each
    // file. Under the console object the box returns cancel, which stops the copy.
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
    // Ownership stays with the caller, so an installed object must be uninstalled with nullptr
    // before it is destroyed.
    g_current = dialogs;
}

void SetDefaultDialogs(TDialogs *dialogs)
{
    // Falling back to the console object keeps this pointer non-null, which Dialogs() relies on
    // when it dereferences it.
    g_default = dialogs ? dialogs : &g_console;
}

QString StandardErrorText(const QString &message)
{
    // Letters and digits sort after "." and get a full stop, and so does "?". A text ending in
    // ".", "!" or ")" stays unchanged, as does an empty one, for which back() must not be called.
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
    // The reasons people meet every day, in the language of the rest of the message; a rare one
    // keeps the system's own text with its number, which is what a search for it needs.
    struct TReason
    {
        int number;
        const char *text;
    };
    static constexpr TReason Reasons[] = {
        {EPERM, "Операция не разрешена"},
        {ENOENT, "Нет такого файла или папки"},
        {EINTR, "Вызов прерван"},
        {EIO, "Ошибка ввода-вывода"},
        {ENXIO, "Нет такого устройства или адреса"},
        {EBADF, "Неверный дескриптор файла"},
        {EAGAIN, "Ресурс временно недоступен"},
        {ENOMEM, "Недостаточно памяти"},
        {EACCES, "Нет доступа"},
        {EBUSY, "Устройство или ресурс занят"},
        {EEXIST, "Файл уже существует"},
        {EXDEV, "Ссылка между разными файловыми системами"},
        {ENODEV, "Нет такого устройства"},
        {ENOTDIR, "Это не папка"},
        {EISDIR, "Это папка"},
        {EINVAL, "Недопустимый аргумент"},
        {ENFILE, "Слишком много открытых файлов в системе"},
        {EMFILE, "Слишком много открытых файлов"},
        {ETXTBSY, "Файл занят: он выполняется"},
        {EFBIG, "Файл слишком велик"},
        {ENOSPC, "Нет места на устройстве"},
        {ESPIPE, "Недопустимое позиционирование"},
        {EROFS, "Файловая система только для чтения"},
        {EMLINK, "Слишком много ссылок"},
        {EPIPE, "Канал закрыт другой стороной"},
        {ENAMETOOLONG, "Слишком длинное имя файла"},
        {ENOTEMPTY, "Папка не пуста"},
        {ELOOP, "Слишком много уровней символических ссылок"},
        {ENODATA, "Нет данных"},
        {ENOTSUP, "Операция не поддерживается"},
        {EADDRINUSE, "Адрес уже используется"},
        {ENETDOWN, "Сеть не работает"},
        {ENETUNREACH, "Сеть недоступна"},
        {ECONNABORTED, "Соединение прервано"},
        {ECONNRESET, "Соединение сброшено другой стороной"},
        {ENOTCONN, "Нет соединения"},
        {ETIMEDOUT, "Время ожидания соединения истекло"},
        {ECONNREFUSED, "В соединении отказано"},
        {EHOSTDOWN, "Компьютер выключен"},
        {EHOSTUNREACH, "Компьютер недоступен"},
        {ESTALE, "Устаревший дескриптор файла"},
        {EDQUOT, "Превышена квота на диске"},
        {ECANCELED, "Операция отменена"},
    };
    for (const TReason &reason : Reasons)
        if (reason.number == errorNumber)
            return QString::fromUtf8(reason.text);
    // The number in brackets ends the text with ")", so StandardErrorText adds no full stop here,
    // while the table's texts end in a letter and get one.
    return QStringLiteral("%1 (ошибка %2)")
        .arg(QString::fromLocal8Bit(std::strerror(errorNumber)))
        .arg(errorNumber);
}
