#pragma once
// The message layer every dialog procedure calls first: right-to-left layout
// on WM_SETFONT, translation and rescaling on WM_INITDIALOG, from the message
// block found in the module.
#include <windows.h>

void dialogHook(HWND dialog, UINT message, const char* dialogName);
// Loads the message block from the module's file once at start.
void loadModuleMessages(const char* modulePath, const wchar_t* modulePathW = nullptr);
// Frees the block at exit.
void releaseModuleMessages();
