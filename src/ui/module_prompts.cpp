// The prompts of the module's run and what every dialog shares: the module's
// resources.
#include <windows.h>

#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"
#include "ui/start_dialog.h"

// owner is the window each prompt below opens over; the prompts only forward it with their
// arguments.
bool ModulePrompts::askPassword(char* entered, const char* fileName) {
    return passwordDialog(owner, entered, fileName);
}

bool ModulePrompts::askNextVolume(char* name) { return nextVolumeDialog(owner, name); }

// Only Retry returns true; Cancel or a message box that fails to appear both count as giving up.
bool ModulePrompts::askRetry(const char* text, const char* caption) {
    return MessageBoxA(owner, text, caption, MB_ICONWARNING | MB_RETRYCANCEL) == IDRETRY;
}

ReplaceAnswer ModulePrompts::askReplace(const char* name, uint32_t size, uint32_t dosTime) {
    return replaceDialog(owner, name, size, dosTime);
}

bool ModulePrompts::askRename(char* name) { return renameDialog(owner, name); }

// Sets the attributes to 0, dropping read-only and the other settable flags; the result is not
// checked.
void ModulePrompts::clearAttributes(const char* name) { SetFileAttributesA(name, 0); }

// A function-local static, created on the first call and shared by every dialog; the entry point
// fills it before any dialog is shown.
ModuleResources& moduleResources() {
    static ModuleResources resources;
    return resources;
}
