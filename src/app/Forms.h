#pragma once

class TMainForm;
class TAttribFrm;
class TFastRunFrm;
class TSetUpForm;
class TAskCopyFrm;
class TOptions;

/// A secondary window of the program, made when it is first used and owned by the main window:
/// start-up builds only what the user sees.
template <class T> class TLazyForm
{
public:
    using TMake = T *(*)();
    explicit constexpr TLazyForm(TMake make)
        : m_make(make)
    {}
    T *Get() const
    {
        if (!m_form)
            m_form = m_make();
        return m_form;
    }
    T *operator->() const { return Get(); }
    operator T *() const { return Get(); }
    /// Whether the window has been made.
    bool Made() const { return m_form != nullptr; }
    /// Forgets the window its owner has freed.
    void Forget() { m_form = nullptr; }

private:
    TMake m_make;
    mutable T *m_form = nullptr; ///< made by the first Get, even through a const holder
};

/// The windows of the program: MainForm made at start-up, the others on first use; all freed at
/// exit.
extern TMainForm *MainForm;
extern TLazyForm<TAttribFrm> AttribFrm;
extern TLazyForm<TFastRunFrm> FastRunFrm;
extern TLazyForm<TSetUpForm> SetUpForm;
extern TLazyForm<TAskCopyFrm> AskCopyFrm;
/// The program's options, shared by the windows.
TOptions &Options();

/// Sets up what every window needs (icon theme, Qt's Russian texts, the real dialogs).
void InitApplication();
/// Creates MainForm, hidden, with the options of the settings file.
void CreateForms();
/// Frees the windows in reverse order.
void FreeForms();
