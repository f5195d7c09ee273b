#pragma once
// Helpers of the destination field: the shell's folder browser and file
// system auto-completion in the field's edit part.
#include <windows.h>

// True when a folder was chosen; its path is then in out (MAX_PATH bytes or more).
bool browseForFolder(HWND owner, const char* title, char* out);
// Called once, when the start dialog is set up.
void enableAutoComplete(HWND window);
