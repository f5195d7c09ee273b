// The message layer every dialog procedure calls first. The table and all
// decisions are portable (core/message_table, uitext/dialog_layout); this
// file only reads and moves windows.
#include "ui/message_layer.h"

#include "driver/message_file.h"
#include "uitext/dialog_layout.h"

namespace {

// Children walked per dialog, a guard against a window list that never ends.
constexpr int kMaxChildren = 512;
constexpr int kTextSize = 1024;

LayoutRect layoutOf(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

void translateWindowText(HWND window, const char* dialogName, bool always) {
    char text[kTextSize];
    if (GetWindowTextA(window, text, sizeof text) <= 0 && !always) return;
    translate(messageTable(), text, sizeof text, text, dialogName, kDialogText);
    SetWindowTextA(window, text);
}

void localiseDialog(HWND dialog, const char* dialogName) {
    const DialogScale scale = dialogScale(messageTable(), dialogName);
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    DialogFrame frame = dialogFrame(layoutOf(window), layoutOf(client));
    if (scale.scaling()) {
        const LayoutBox size = scaledDialogSize(layoutOf(client), frame, scale);
        SetWindowPos(dialog, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    translateWindowText(dialog, dialogName, true);
    frame.height -= GetSystemMetrics(SM_CYDLGFRAME);

    HWND first = GetWindow(dialog, GW_CHILD);
    HWND child = first;
    for (int count = 0; child != nullptr && count < kMaxChildren; ++count) {
        translateWindowText(child, dialogName, false);
        if (scale.scaling()) {
            RECT r;
            GetWindowRect(child, &r);
            const LayoutBox box = scaledChildBox(layoutOf(r), layoutOf(window), frame, scale);
            SetWindowPos(child, nullptr, box.left, box.top, box.width, box.height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        child = GetWindow(child, GW_HWNDNEXT);
        if (child == first) break;
    }
}

}  // namespace

void dialogHook(HWND dialog, UINT message, const char* dialogName) {
    if (message == WM_SETFONT && messageTable().rightToLeft) {
        const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_EXSTYLE);
        SetWindowLongPtrA(dialog, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
    } else if (message == WM_INITDIALOG) {
        localiseDialog(dialog, dialogName);
    }
}

void loadModuleMessages(const char* modulePath, const wchar_t* modulePathW) {
    MessageTable& table = messageTable();
    loadMessageBlock(table, modulePath, modulePath, modulePathW);
    // A module built with a dialog resource named "RTL" mirrors whatever
    // its block says.
    if (table.blockText != nullptr && FindResourceA(nullptr, "RTL", RT_DIALOG)) table.rightToLeft = true;
}

void releaseModuleMessages() { releaseMessageTable(messageTable()); }
