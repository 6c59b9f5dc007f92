#pragma once

/// Makes shares that refuse anonymous and guest ask the program's dialogs for a login, on the
/// application's thread whichever thread the share call runs on. Logins are kept per host for
/// the run only, never on disk.
void InstallSmbLoginQuestion();
