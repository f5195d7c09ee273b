#pragma once
// The prompts the run may need, each a modal dialog over its owner: the
// start dialog, or nothing once it has gone.
#include <windows.h>

#include <cstdint>

#include "driver/prompt_rules.h"

struct HtmlView;

// LICENSEDLG: text in view, under caption (nullptr: the dialog's own); true
// when accepted. A dialog that cannot be created counts as declined.
bool licenseDialog(HWND owner, HtmlView& view, const char* caption, const char* text);
// GETPASSWORD1: true on OK with the typed text in entered (128 bytes).
bool passwordDialog(HWND owner, char* entered, const char* fileName);
// ASKNEXTVOL: true when the user confirmed a name, which is then in name
// (1024 bytes); false on Cancel or when the dialog cannot be created.
bool nextVolumeDialog(HWND owner, char* name);
// REPLACEFILEDLG: the button pressed; NotShown when it cannot be created.
ReplaceAnswer replaceDialog(HWND owner, const char* name, uint32_t size, uint32_t dosTime);
// RENAMEDLG: true on OK with the new name (at most 79 characters) in name.
bool renameDialog(HWND owner, char* name);
// The open-file dialog over name (1024 bytes, in and out).
bool openFileDialog(HWND owner, const char* title, char* name, const char* pattern);
