#include "ui/ui_libraries.h"

#include <commctrl.h>
#include <shlobj.h>

void loadUiLibraries(UiLibraries& libraries) {
    libraries.richEdit1 = LoadLibraryA("riched32.dll");
    libraries.richEdit2 = LoadLibraryA("riched20.dll");
    InitCommonControls();
    // InitCommonControlsEx is looked up: the oldest systems lack it.
    if (HMODULE common = LoadLibraryA("COMCTL32.DLL")) {
        using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        auto initEx = reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(common, "InitCommonControlsEx")));
        if (initEx != nullptr) {
            INITCOMMONCONTROLSEX classes = {sizeof classes, 0x7FF};
            initEx(&classes);
        }
        FreeLibrary(common);
    }
    if (SHGetMalloc(&libraries.shellAllocator) != S_OK) libraries.shellAllocator = nullptr;
}

void releaseUiLibraries(UiLibraries& libraries) {
    if (libraries.richEdit1 != nullptr) FreeLibrary(libraries.richEdit1);
    if (libraries.richEdit2 != nullptr) FreeLibrary(libraries.richEdit2);
    if (libraries.shellAllocator != nullptr) libraries.shellAllocator->Release();
    libraries = UiLibraries{};
}
