// The prompts of the module's run and what every dialog shares: the module's
// resources and the owner of prompts.
#include <windows.h>

#include "driver/installer_run.h"
#include "ui/module_resources.h"
#include "ui/prompt_dialogs.h"
#include "ui/start_dialog.h"

namespace {

// Each answer comes from a dialog or a message box; askRetry is true only when Retry was pressed,
// and false on Cancel or on closing the box.
struct ModulePrompts final : RunPrompts {
    bool askPassword(char* entered, const char* fileName) override {
        return passwordDialog(entered, fileName, nullptr);
    }
    bool askNextVolume(char* name) override { return nextVolumeDialog(name); }
    bool askRetry(const char* text, const char* caption) override {
        return MessageBoxA(promptOwner(), text, caption, MB_ICONWARNING | MB_RETRYCANCEL) == IDRETRY;
    }
    ReplaceAnswer askReplace(const char* name, uint32_t size, uint32_t dosTime) override {
        return replaceDialog(name, size, dosTime);
    }
    bool askRename(char* name) override { return renameDialog(name); }
    void clearAttributes(const char* name) override { SetFileAttributesA(name, 0); }
};

}  // namespace

ModuleResources& moduleResources() {
    // Created on the first call and kept until the program ends, so every caller shares one set of
    // resources.
    static ModuleResources resources;
    return resources;
}

HWND promptOwner() {
    InstallerRun* run = currentRun();
    // Without a current run the owner is null and the prompt opens without an owner.
    return run != nullptr ? static_cast<HWND>(run->runState().startDialogWindow) : nullptr;
}

RunPrompts& modulePrompts() {
    // One instance serves the whole program; the type keeps no state of its own.
    static ModulePrompts prompts;
    return prompts;
}
