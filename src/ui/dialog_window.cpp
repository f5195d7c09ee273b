/*
 * Forwards each ScriptWindow call to the attached dialog handle through plain Win32 calls. The
 * destination control takes CB_ADDSTRING, so it is a combo box.
 */
#include "ui/dialog_window.h"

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

// ShowWindow reports whether the window was visible before the call.
bool DialogWindow::hide() { return ShowWindow(dialog, SW_HIDE) != 0; }

void DialogWindow::show() { ShowWindow(dialog, SW_SHOW); }
