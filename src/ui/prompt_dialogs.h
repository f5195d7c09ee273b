#pragma once
// The prompts the run may need, each a modal dialog owned by the start
// dialog (or by nothing once it has gone).
#include <windows.h>

#include <cstdint>

#include "driver/prompt_rules.h"

// 1 accepted or no license, 0 declined. A dialog that cannot be created
// counts as accepted.
int runLicenseDialog(HWND owner);
// GETPASSWORD1: true on OK with the typed text in entered (128 bytes).
bool passwordDialog(char* entered, const char* fileName, void* context);
// ASKNEXTVOL: true when the user confirmed a name, which is then in name
// (1024 bytes); false on Cancel or when the dialog cannot be created.
bool nextVolumeDialog(char* name);
// REPLACEFILEDLG: the button pressed; NotShown when it cannot be created.
ReplaceAnswer replaceDialog(const char* name, uint32_t size, uint32_t dosTime);
// RENAMEDLG: true on OK with the new name (at most 79 characters) in name.
bool renameDialog(char* name);
// The open-file dialog over name (1024 bytes, in and out).
bool openFileDialog(HWND owner, const char* title, char* name, const char* pattern);
