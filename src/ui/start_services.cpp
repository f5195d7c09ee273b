// The user services of the module, carried by the start dialog: the work
// below calls these through the user-service contract only.
#include <windows.h>
#include <commctrl.h>

#include "driver/messages.h"
#include "driver/prompt_rules.h"
#include "driver/run_state.h"
#include "driver/start_rules.h"
#include "script/installer_actions.h"
#include "script/sfx_settings.h"
#include "ui/html_view.h"
#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"
#include "ui/start_dialog.h"

namespace {

HWND dialogWindow() { return static_cast<HWND>(runState().startDialogWindow); }

// The replace question and its rename question as the decision needs them.
struct ReplaceWindows final : ReplacePrompts {
    int askReplace(const char* name, uint32_t size, uint32_t dosTime) override {
        return replaceDialog(name, size, dosTime);
    }
    bool askRename(char* name) override { return renameDialog(name); }
    void clearAttributes(const char* name) override { SetFileAttributesA(name, 0); }
};

}  // namespace

ModuleResources& moduleResources() {
    static ModuleResources resources;
    return resources;
}

HWND promptOwner() { return dialogWindow(); }

StartDialog& startDialog() {
    static StartDialog dialog;
    return dialog;
}

void StartDialog::appendOutputLine(bool highlight, const char* text) {
    HWND dialog = dialogWindow();
    if (dialog == nullptr) return;
    RunState& state = runState();
    HWND area = GetDlgItem(dialog, kTextArea);
    if (!state.textAreaUsed) {
        // The log replaces the descriptive text.
        if (HtmlView* view = startTextView()) destroyView(*view);
        ShowWindow(area, SW_SHOW);
        SetWindowTextA(area, "");
        state.textAreaUsed = true;
    }
    writeOutputLine(area, highlight, text);
}

void StartDialog::setProgress(uint64_t total, uint64_t done) {
    if (HWND dialog = dialogWindow())
        SendDlgItemMessageA(dialog, kProgressBar, PBM_SETPOS, WPARAM(progressPercent(total, done)), 0);
}

namespace {

// Takes, translates and dispatches one waiting message; never waits.
void pumpWaitingMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

}  // namespace

void StartDialog::pumpOneMessage() {
    // The work calls this after every 64 KB step, and looking at the queue
    // costs more than the step itself under some systems (three times the
    // extraction time under Wine). Once per clock tick keeps the window
    // just as responsive.
    static DWORD lastLook = 0;
    DWORD now = GetTickCount();
    if (now == lastLook) return;
    lastLook = now;
    pumpWaitingMessage();
}

void StartDialog::fatalStopWait() {
    RunState& state = runState();
    HWND dialog = dialogWindow();
    state.finished = true;
    state.extracting = false;
    state.fatalStop = true;
    // The password is of no use any more; the driver's own wipe is not reached.
    wipeStoredPassword();
    if (dialog != nullptr) {
        SetDlgItemTextA(dialog, kInstallButton, loadText(MsgClose));
        // Install was disabled during the extraction; Close must be pressable.
        EnableWindow(GetDlgItem(dialog, kInstallButton), TRUE);
        ShowWindow(dialog, SW_SHOWNORMAL);
        if (moduleState().scriptText == nullptr && !state.textAreaUsed)
            SendMessageA(dialog, WM_COMMAND, kInstallButton, 0);
        // Waits for a message between pumps instead of spinning.
        while (state.cancelState != 2) {
            MSG waiting;
            if (!PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
            pumpWaitingMessage();
        }
    }
    if (sfxSettings().tempMode) ::removeTempFolder();
}

bool StartDialog::askPassword(char* password, const char* fileName) {
    return providePassword(password, fileName, passwordDialog, nullptr);
}

bool StartDialog::askNextVolume(char* name) { return nextVolumeDialog(name); }

char StartDialog::askOverwrite(char* name, uint32_t size, uint32_t dosTime) {
    ReplaceWindows prompts;
    SfxSettings& settings = sfxSettings();
    return decideReplace(prompts, {settings.overwriteAll, settings.skipAll}, name, size, dosTime);
}

bool StartDialog::askWriteRetry(const char* message) {
    return MessageBoxA(promptOwner(), message, loadText(MsgError), MB_ICONWARNING | MB_RETRYCANCEL) == IDRETRY;
}

void StartDialog::removeTempFolder() { ::removeTempFolder(); }
