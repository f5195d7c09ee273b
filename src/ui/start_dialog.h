#pragma once
// The start dialog STARTDLG: the program's main window, the window of the
// installer's run (driver/installer_run.h), which decides everything; the
// dialog moves values between its controls and the run.
#include <windows.h>

#include "driver/installer_run.h"
#include "ui/html_view.h"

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

// The prompts of the module's run: the dialogs of prompt_dialogs.h over
// their owner, the start dialog while it exists.
struct ModulePrompts final : RunPrompts {
    HWND owner = nullptr;

    bool askPassword(char* entered, const char* fileName) override;
    bool askNextVolume(char* name) override;
    bool askRetry(const char* text, const char* caption) override;
    ReplaceAnswer askReplace(const char* name, uint32_t size, uint32_t dosTime) override;
    bool askRename(char* name) override;
    void clearAttributes(const char* name) override;
};

// What the start dialog shares with the entry point, which outlives it: the
// run's prompts, and the views of the descriptive and the license text,
// released only after Setup.
struct StartDialogParts {
    ModulePrompts prompts;
    HtmlView textView;
    HtmlView licenseView;
};

// Runs the modal start dialog over the run; returns when it has ended. A
// dialog that cannot be created raises the fatal exit code.
void runStartDialog(InstallerRun& run, StartDialogParts& parts);

// One text line at the end of the text area of the dialog (rich-edit
// formatting; a plain edit control shows every line alike).
void writeOutputLine(HWND area, bool highlight, const char* text);
