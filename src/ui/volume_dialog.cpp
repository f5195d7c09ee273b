// ASKNEXTVOL: where the next volume is, and the open-file dialog of its
// Browse button. Browse edits a copy shown in the field; the caller's buffer
// changes only on OK.
#include <windows.h>
#include <commdlg.h>
#include <cderr.h>

#include <cstring>

#include "core/messages.h"
#include "driver/prompt_rules.h"
#include "platform/paths.h"
#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"
#include "ui/text_prompt.h"

namespace {

constexpr int kVolumeName = 101;
constexpr int kBrowseButton = 102;
constexpr int kNameSize = 1024;

void browse(HWND dialog, int id) {
    if (id != kBrowseButton) return;
    char name[kNameSize] = "";
    GetDlgItemTextA(dialog, kVolumeName, name, sizeof name);
    char pattern[kNameSize];
    std::strcpy(pattern, namePart(name));
    if (openFileDialog(dialog, loadText(MsgNextVolume), name, pattern)) SetDlgItemTextA(dialog, kVolumeName, name);
}

}  // namespace

bool nextVolumeDialog(HWND owner, char* name) {
    TextPrompt prompt = {"ASKNEXTVOL", {{kVolumeName, name}, {}}, kVolumeName, name, kNameSize};
    prompt.command = browse;
    // A dialog that cannot be created answers false, so the caller stops
    // instead of asking for the same volume again and again.
    return runTextPrompt(owner, prompt);
}

bool openFileDialog(HWND owner, const char* title, char* name, const char* pattern) {
    char filter[3 * kNameSize + 64];
    if (buildFileFilter(filter, sizeof filter, pattern, loadText(MsgAllFiles)) == 0)
        buildFileFilter(filter, sizeof filter, nullptr, loadText(MsgAllFiles));
    char folder[MAX_PATH] = "";
    bool bareName = namePart(name) == name;
    if (bareName) GetCurrentDirectoryA(sizeof folder, folder);
    for (int attempt = 0; attempt < 2; attempt++) {
        OPENFILENAMEA dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.hInstance = moduleResources().instance;
        dialog.lpstrFilter = filter;
        dialog.lpstrFile = name;
        dialog.nMaxFile = kNameSize;
        dialog.lpstrTitle = title;
        dialog.lpstrInitialDir = bareName ? folder : nullptr;
        dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
        if (GetOpenFileNameA(&dialog)) return true;
        if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
        name[0] = 0;
    }
    return false;
}
