// REPLACEFILEDLG: an output file exists already. Shows the existing item and
// the archived one (icon, size, time); the button pressed is the decision.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "ui/message_layer.h"
#include "ui/module_resources.h"
#include "ui/number_format.h"
#include "ui/prompt_dialogs.h"

namespace {

enum ReplaceControl : int {
    kFileName = 101,
    kExistingIcon = 102,
    kNewIcon = 103,
    kExistingSize = 104,
    kNewSize = 105,
    kExistingTime = 106,
    kNewTime = 107,
};

struct ReplaceRequest {
    const char* name;
    uint32_t size;
    uint32_t dosTime;
};

// Button id and the answer it stands for, which the dialog ends with.
struct ReplaceButton {
    int id;
    ReplaceAnswer answer;
};
// Two ids can end with the same answer: 113 and IDCANCEL, the latter sent by Escape or the close
// box, both give Cancel.
constexpr ReplaceButton kButtons[] = {
    {108, ReplaceAnswer::Yes},    {109, ReplaceAnswer::No},          {111, ReplaceAnswer::YesToAll},
    {110, ReplaceAnswer::Rename}, {113, ReplaceAnswer::Cancel},      {IDCANCEL, ReplaceAnswer::Cancel},
    {112, ReplaceAnswer::NoToAll},
};

// For example, 1234 in a locale with a comma separator shows "1,234" followed by the bytes text.
void showSize(HWND dialog, int id, uint64_t size) {
    char number[32], text[64];
    formatNumber(size, number, sizeof number);
    std::snprintf(text, sizeof text, "%s %s", number, loadText(MsgBytes));
    SetDlgItemTextA(dialog, id, text);
}

void showTime(HWND dialog, int id, const SYSTEMTIME& time) {
    char text[160];
    formatModifiedOn(time, text, sizeof text);
    SetDlgItemTextA(dialog, id, text);
}

void initialise(HWND dialog, const ReplaceRequest& request) {
    char name[1024];
    // strncpy leaves a name of 1023 bytes or more unterminated, hence the explicit zero; longer
    // names are cut.
    std::strncpy(name, request.name, sizeof name - 1);
    name[sizeof name - 1] = 0;
    // Forward slashes become backslashes, so the shell, FindFirstFileA and the shown name all see
    // a Windows path.
    for (char* p = name; *p != 0; p++)
        if (*p == '/') *p = '\\';
    SetDlgItemTextA(dialog, kFileName, name);

    SHFILEINFOA info = {};
    // A failing call leaves hIcon null from the zero initialisation, and both icon controls stay
    // empty.
    SHGetFileInfoA(name, 0, &info, sizeof info, SHGFI_ICON);
    SendDlgItemMessageA(dialog, kExistingIcon, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(name, &found);
    // An item that cannot be found leaves times, sizes and the second icon empty.
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    FILETIME local;
    SYSTEMTIME time;
    FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &time);
    showTime(dialog, kExistingTime, time);
    // The size is joined from its two halves: a high part of 1 and a low part of 5 give
    // 4294967301.
    if (!folder) showSize(dialog, kExistingSize, (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
    SendDlgItemMessageA(dialog, kNewIcon, STM_SETICON, reinterpret_cast<WPARAM>(info.hIcon), 0);

    // The archived time is local time already.
    FILETIME archived;
    // The high word is the DOS date and the low word the time.
    DosDateTimeToFileTime(WORD(request.dosTime >> 16), WORD(request.dosTime), &archived);
    FileTimeToSystemTime(&archived, &time);
    showTime(dialog, kNewTime, time);
    // A folder shows an archived size only when it is not zero; a file always does.
    if (!folder || request.size != 0) showSize(dialog, kNewSize, request.size);
}

INT_PTR CALLBACK replaceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogHook(dialog, message, "REPLACEFILEDLG");
    switch (message) {
    case WM_INITDIALOG:
        initialise(dialog, *reinterpret_cast<const ReplaceRequest*>(lParam));
        return TRUE;
    case WM_COMMAND:
        for (const ReplaceButton& button : kButtons) {
            if (LOWORD(wParam) != button.id) continue;
            // Both icon controls hold the same icon, so it is destroyed once, through the first
            // control, before the dialog closes.
            HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, kExistingIcon, STM_GETICON, 0, 0));
            if (icon != nullptr) DestroyIcon(icon);
            EndDialog(dialog, INT_PTR(button.answer));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

ReplaceAnswer replaceDialog(HWND owner, const char* name, uint32_t size, uint32_t dosTime) {
    ReplaceRequest request = {name, size, dosTime};
    // replaceAnswer turns the value passed to EndDialog, or the failure result, back into an
    // answer.
    return replaceAnswer(DialogBoxParamA(moduleResources().instance, "REPLACEFILEDLG", owner, replaceProc,
                                         reinterpret_cast<LPARAM>(&request)));
}
