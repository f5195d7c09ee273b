#include "ui/dialog_window.h"

#include "script/sfx_settings.h"

namespace {
constexpr int kDestinationField = 101;
}

void DialogWindow::setCaption(const char* text) { SetWindowTextA(dialog, text); }

void DialogWindow::setDestination(const char* text) { SetDlgItemTextA(dialog, kDestinationField, text); }

void DialogWindow::addDestinationChoice(const char* text) {
    SendDlgItemMessageA(dialog, kDestinationField, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

bool DialogWindow::askYesNo(const char* question, const char* caption) {
    return MessageBoxA(dialog, question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void DialogWindow::endDialog(int result) { EndDialog(dialog, result); }

bool DialogWindow::hide() { return ShowWindow(dialog, SW_HIDE) != 0; }

void DialogWindow::show() { ShowWindow(dialog, SW_SHOW); }

void runScriptOn(HWND dialog, ScriptPhase phase) {
    const ModuleState& module = moduleState();
    if (module.scriptText == nullptr) return;
    if (dialog == nullptr) {
        runScript(nullptr, module.scriptText, phase);
        return;
    }
    DialogWindow window(dialog);
    runScript(&window, module.scriptText, phase);
}
