#include "app/Forms.h"
#include "app/TMainForm.h"
#include "platform/ProgramDir.h"
#include "platform/Signals.h"
#include "smb/TSmbClient.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char kVersion[] = "0.1";

void PrintHelp()
{
    std::printf("Использование: tavrix [параметры]\n"
                "Tavrix: двухпанельный файловый менеджер.\n\n"
                "  --help              показать эту справку и выйти\n"
                "  --version           показать версию и выйти\n"
                "  --quit-after МС     закрыть окно через МС миллисекунд (для проверок)\n\n"
                "Файлы данных (Tavrix.ini, *.lst, tmp.sh) хранятся в папке программы, у\n"
                "установленной копии в $XDG_CONFIG_HOME/tavrix/; переменная TAVRIX_DIR\n"
                "задаёт другую папку.\n");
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
    MainForm->show();
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, MainForm, [] { MainForm->close(); });
    const int code = app.exec();
    StopSmbWorkers();
    FreeForms();
    return code;
}
