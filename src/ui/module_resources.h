#pragma once
// What the entry point loads for every dialog: the module instance, the
// window icon and the side picture (either handle may be missing).
#include <windows.h>

struct ModuleResources {
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
};

ModuleResources& moduleResources();
