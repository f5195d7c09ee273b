#include "ui/ui_libraries.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>

namespace {

// A library of the system folder by its full path: a bare name would be
// searched for in the installer's own folder first, where anyone who can drop
// a file beside a downloaded installer could place one of the same name.
HMODULE loadSystemLibrary(const char* name) {
    char path[MAX_PATH + 32];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    const size_t nameLength = std::strlen(name);
    if (length == 0 || length >= MAX_PATH || length + 1 + nameLength >= sizeof path) return nullptr;
    path[length] = '\\';
    std::memcpy(path + length + 1, name, nameLength + 1);
    return LoadLibraryA(path);
}

}  // namespace

void loadUiLibraries(UiLibraries& libraries) {
    libraries.richEdit1 = loadSystemLibrary("riched32.dll");
    libraries.richEdit2 = loadSystemLibrary("riched20.dll");
    InitCommonControls();
    // InitCommonControlsEx is looked up: the oldest systems lack it. The
    // common controls are already loaded (InitCommonControls is imported),
    // in the version the manifest chose; nothing is loaded by name here.
    if (HMODULE common = GetModuleHandleA("comctl32.dll")) {
        using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        auto initEx = reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(common, "InitCommonControlsEx")));
        if (initEx != nullptr) {
            INITCOMMONCONTROLSEX classes = {sizeof classes, 0x7FF};
            initEx(&classes);
        }
    }
    if (SHGetMalloc(&libraries.shellAllocator) != S_OK) libraries.shellAllocator = nullptr;
}

void releaseUiLibraries(UiLibraries& libraries) {
    if (libraries.richEdit1 != nullptr) FreeLibrary(libraries.richEdit1);
    if (libraries.richEdit2 != nullptr) FreeLibrary(libraries.richEdit2);
    if (libraries.shellAllocator != nullptr) libraries.shellAllocator->Release();
    libraries = UiLibraries{};
}
