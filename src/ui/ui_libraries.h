#pragma once
// The libraries the dialogs need, loaded once at start and released at exit:
// both rich-edit libraries (either may be missing), the common controls and
// the shell's memory allocator.
#include <windows.h>

struct IMalloc;

struct UiLibraries {
    HMODULE richEdit1 = nullptr;
    HMODULE richEdit2 = nullptr;
    IMalloc* shellAllocator = nullptr;
};

void loadUiLibraries(UiLibraries& libraries);
void releaseUiLibraries(UiLibraries& libraries);
