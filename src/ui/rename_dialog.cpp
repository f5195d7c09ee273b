// RENAMEDLG: a new name for an output file that exists already. The new name
// is handed over in at most kRenameTransfer bytes.
#include "driver/prompt_rules.h"
#include "ui/message_layer.h"
#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"

namespace {

constexpr int kOldName = 101;
constexpr int kNewName = 102;

INT_PTR CALLBACK renameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(dialog, message, "RENAMEDLG");
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto* name = reinterpret_cast<const char*>(lParam);
        SetDlgItemTextA(dialog, kOldName, name);
        SetDlgItemTextA(dialog, kNewName, name);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
            GetDlgItemTextA(dialog, kNewName, name, kRenameTransfer);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

bool renameDialog(char* name) {
    return DialogBoxParamA(moduleResources().instance, "RENAMEDLG", promptOwner(), renameProc,
                           reinterpret_cast<LPARAM>(name)) == 1;
}
