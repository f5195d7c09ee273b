// GETPASSWORD1: the password for an encrypted file. What is typed goes
// straight into the caller's buffer; the edit control is emptied after.
#include "driver/prompt_rules.h"
#include "ui/message_layer.h"
#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"

namespace {

constexpr int kPasswordField = 101;
constexpr int kFileName = 102;

struct PasswordRequest {
    char* entered;
    const char* fileName;
};

INT_PTR CALLBACK passwordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(dialog, message, "GETPASSWORD1");
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto* request = reinterpret_cast<PasswordRequest*>(lParam);
        SetDlgItemTextA(dialog, kFileName, request->fileName);
        return TRUE;
    }
    case WM_COMMAND: {
        auto* request = reinterpret_cast<PasswordRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (LOWORD(wParam) == IDOK) {
            GetDlgItemTextA(dialog, kPasswordField, request->entered, int(kPasswordSize));
            SetDlgItemTextA(dialog, kPasswordField, "");
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

}  // namespace

bool passwordDialog(char* entered, const char* fileName, void*) {
    PasswordRequest request = {entered, fileName};
    // A dialog that cannot be created (-1) is a refusal like Cancel.
    return DialogBoxParamA(moduleResources().instance, "GETPASSWORD1", promptOwner(), passwordProc,
                           reinterpret_cast<LPARAM>(&request)) == 1;
}
