/*
 * Gives the destination field the shell's folder browser and file system auto-completion.
 * browseForFolder takes the shell's allocator first, since the item list the browser returns must
 * be freed with it. enableAutoComplete finds SHAutoComplete at run time in shlwapi.dll.
 */
#include "ui/destination_field.h"

#include <shlobj.h>

#include "platform/fs_ops.h"

bool browseForFolder(HWND owner, const char* title, char* out) {
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) != S_OK || allocator == nullptr) return false;
    char displayName[MAX_PATH];
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bool chosen = false;
    if (LPITEMIDLIST item = SHBrowseForFolderA(&info)) {
        // False when the chosen item has no file system path.
        chosen = SHGetPathFromIDListA(item, out) != FALSE;
        allocator->Free(item);
    }
    allocator->Release();
    return chosen;
}

void enableAutoComplete(HWND window) {
    if (ntMajorVersion() < 5) return;
    // The library is used only when something else loaded it.
    using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
    HMODULE shellUtilities = GetModuleHandleA("shlwapi.dll");
    if (shellUtilities == nullptr) return;
    auto autoComplete =
        reinterpret_cast<AutoComplete>(reinterpret_cast<void*>(GetProcAddress(shellUtilities, "SHAutoComplete")));
    if (autoComplete == nullptr) return;
    char className[16];
    GetClassNameA(window, className, sizeof className);
    // A window that is not itself an edit, such as a combo box, hands completion to its first
    // child edit.
    if (lstrcmpiA(className, "EDIT") != 0) window = FindWindowExA(window, nullptr, "EDIT", nullptr);
    constexpr DWORD kFileSystemOnly = 0x10;
    if (window != nullptr) autoComplete(window, kFileSystemOnly);
}
