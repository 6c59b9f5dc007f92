/*
 * Starts the two-pane file manager and takes it down again. Options that print text or are
 * malformed end the program in a first pass over the arguments, before any Qt object exists. Then
 * the application object, the program folder, the application data and the forms are set up in
 * that order, and MainForm gets its start folders before it is shown. When the event loop returns,
 * the SMB workers are stopped before the forms are freed.
 */
#include "app/Forms.h"
#include "app/TMainForm.h"
#include "platform/NativeName.h"
#include "platform/ProgramDir.h"
#include "platform/Signals.h"
#include "smb/TSmbClient.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char kVersion[] = "0.1";

void PrintHelp()
{
    std::printf("Использование: tavrix [параметры] [ПАПКА [ПАПКА]]\n"
                "Tavrix: двухпанельный файловый менеджер. ПАПКИ открываются в левой и правой\n"
                "панелях; без них панели показывают папки, открытые при последнем закрытии.\n\n"
                "  --help              показать эту справку и выйти\n"
                "  --version           показать версию и выйти\n"
                "  --quit-after МС     закрыть окно через МС миллисекунд (для проверок)\n\n"
                "Файлы данных (Tavrix.ini, *.lst) хранятся в папке программы, у\n"
                "установленной копии в $XDG_CONFIG_HOME/tavrix/; переменная TAVRIX_DIR\n"
                "задаёт другую папку. Папка, в которую могут писать другие пользователи,\n"
                "не используется: тогда файлы хранятся в $XDG_CONFIG_HOME/tavrix/.\n");
}
} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application object exists, so they need no display.
    int quitAfter = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tavrix %s\n", kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--quit-after") == 0) {
            char *end = nullptr;
            // With no argument after the option, end stays null. With "500x", end stops at the
            // "x". A negative number fails too, so each of these exits with code 2, while "500"
            // gives 500.
            quitAfter = i + 1 < argc ? static_cast<int>(std::strtol(argv[i + 1], &end, 10)) : -1;
            if (quitAfter < 0 || !end || *end) {
                std::fprintf(stderr, "tavrix: --quit-after ждёт число миллисекунд\n");
                return 2;
            }
            ++i;
        }
    }

    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    InitProgramDir();
    InitApplication();
    CreateForms();
    // Qt took its own options out of argv; what is left and is no option names folders.
    QStringList folders;
    // QApplication took argc and argv by reference and may have shortened both, so indexes from
    // the first pass no longer hold. The value of --quit-after is skipped, or "500" would be
    // opened as a folder.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quit-after") == 0)
            ++i;
        else if (argv[i][0] != '-')
            folders.append(QDir::current().absoluteFilePath(NameFromNative(QByteArray(argv[i]))));
    }
    if (!folders.isEmpty())
        MainForm->SetStartFolders(folders);
    MainForm->show();
    // Zero counts as a delay too and closes the window once the event loop runs; -1 means the
    // option was absent.
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, MainForm, [] { MainForm->close(); });
    const int code = app.exec();
    StopSmbWorkers();
    FreeForms();
    return code;
}
