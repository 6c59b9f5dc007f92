#include "app/Forms.h"
#include "app/TMainForm.h"
#include "app/TQtDialogs.h"
#include "fileops/TAskCopyFrm.h"
#include "fileops/TAttribFrm.h"
#include "platform/Dialogs.h"
#include "platform/ProgramDir.h"
#include "quicklaunch/TFastRunFrm.h"
#include "settings/TOptions.h"
#include "settings/TSetUpForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

TMainForm *MainForm = nullptr;
TLazyForm<TAttribFrm> AttribFrm([] { return new TAttribFrm(MainForm); });
TLazyForm<TFastRunFrm> FastRunFrm([] { return new TFastRunFrm(MainForm); });
TLazyForm<TSetUpForm> SetUpForm([] { return new TSetUpForm(Options(), MainForm); });
TLazyForm<TAskCopyFrm> AskCopyFrm([] { return new TAskCopyFrm(MainForm); });

void InitApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tavrix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrix"));
    // Without a desktop session the theme is unset; the freedesktop icons are still installed.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        if (QFileInfo(QStringLiteral("/usr/share/icons/Adwaita")).isDir())
            QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    InstallIconFactory();
    // The windows were laid out for an 8-point sans font; fontconfig picks its stand-in.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QApplication::setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    static QTranslator qtRu;
    if (qtRu.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtRu);
    static TQtDialogs dialogs;
    SetDefaultDialogs(&dialogs);
}

TOptions &Options()
{
    static TOptions options;
    return options;
}

void CreateForms()
{
    // Each run of the windows starts from the options of the settings file.
    Options() = TOptions();
    MainForm = new TMainForm(Options());
    // The settings window's options hold from the start; the window is built when opened.
    TSetUpForm::LoadOptions(Options());
    // A program folder another user may write is told once, over the shown window.
    if (const QString notice = TakeProgramDirNotice(); !notice.isEmpty())
        QTimer::singleShot(0, MainForm, [notice] {
            Dialogs().MessageBox(notice, QStringLiteral("Tavrix"), Mb::Ok);
        });
}

void FreeForms()
{
    delete MainForm; // owns the secondary windows
    MainForm = nullptr;
    AttribFrm.Forget();
    FastRunFrm.Forget();
    SetUpForm.Forget();
    AskCopyFrm.Forget();
}
