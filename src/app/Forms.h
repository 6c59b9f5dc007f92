#pragma once

class TMainForm;
class TAttribFrm;
class TFastRunFrm;
class TSetUpForm;
class TAskCopyFrm;
class TOptions;

/// The windows of the program, created at start-up in this order and freed at exit.
extern TMainForm *MainForm;
extern TAttribFrm *AttribFrm;
extern TFastRunFrm *FastRunFrm;
extern TSetUpForm *SetUpForm;
extern TAskCopyFrm *AskCopyFrm;
/// The program's options, shared by the windows.
TOptions &Options();

/// Sets up what every window needs (icon theme, Qt's Russian texts, the real dialogs).
void InitApplication();
/// Creates MainForm, AttribFrm, FastRunFrm, SetUpForm and AskCopyFrm, all hidden.
void CreateForms();
/// Frees the windows in reverse order.
void FreeForms();
