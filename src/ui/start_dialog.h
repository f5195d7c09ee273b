#pragma once
// The start dialog STARTDLG: the program's main window and, while the
// process runs, its user services (text area, status lines, progress, the
// fatal stop and the prompts it owns).
#include <windows.h>

#include "driver/user_services.h"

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

class StartDialog final : public UserServices {
public:
    void appendOutputLine(bool highlight, const char* text) override;
    void setProgress(uint64_t total, uint64_t done) override;
    void pumpOneMessage() override;
    void fatalStopWait() override;
    bool askPassword(char* password, const char* fileName) override;
    bool askNextVolume(char* name) override;
    char askOverwrite(char* name, uint32_t size, uint32_t dosTime) override;
    bool askWriteRetry(const char* message) override;
    void removeTempFolder() override;
};

StartDialog& startDialog();

// Runs the modal start dialog; returns when it has ended. A dialog that
// cannot be created raises the fatal exit code.
void runStartDialog();

// One text line at the end of the text area of the dialog (rich-edit
// formatting; a plain edit control shows every line alike).
void writeOutputLine(HWND area, bool highlight, const char* text);
