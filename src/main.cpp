#include "app/Forms.h"
#include "app/TMainForm.h"
#include "platform/Signals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    InitApplication();
    CreateForms();
    MainForm->show();
    const int code = app.exec();
    FreeForms();
    return code;
}
