#pragma once
// The start dialog STARTDLG: the program's main window, the window of the
// installer's run (driver/installer_run.h), which decides everything; the
// dialog moves values between its controls and the run.
#include <windows.h>

class InstallerRun;
struct RunPrompts;

// Control ids of STARTDLG.
enum StartControl : int {
    kInstallButton = IDOK,
    kCancelButton = IDCANCEL,
    kDestinationField = 101,
    kBrowseButton = 102,
    kTextArea = 103,
    kProgressBar = 104,
    kSidePicture = 105,
};

// Runs the modal start dialog over the run; returns when it has ended. A
// dialog that cannot be created raises the fatal exit code.
void runStartDialog(InstallerRun& run);

// The prompts of the module's run: the dialogs of prompt_dialogs.h, owned by
// the start dialog while it exists.
RunPrompts& modulePrompts();

// One text line at the end of the text area of the dialog (rich-edit
// formatting; a plain edit control shows every line alike).
void writeOutputLine(HWND area, bool highlight, const char* text);
