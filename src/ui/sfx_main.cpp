// Entry point of the self-extractor module. It reads the command line, learns
// its own path (the archive lives inside this file) and publishes it as
// "sfxname" for every program it starts, loads what every dialog needs and
// runs the start dialog, inside which the script is read and the archive
// extracted. Afterwards it runs the Setup programs of a clean run, cleans up
// and ends the process with the collected exit code; it never returns.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "driver/command_line.h"
#include "driver/error_accounting.h"
#include "driver/prompt_rules.h"
#include "driver/run_state.h"
#include "driver/user_services.h"
#include "platform/charset.h"
#include "platform/process.h"
#include "script/installer_actions.h"
#include "script/sfx_settings.h"
#include "ui/dialog_window.h"
#include "ui/html_view.h"
#include "ui/message_layer.h"
#include "ui/module_resources.h"
#include "ui/start_dialog.h"
#include "ui/ui_libraries.h"

namespace {

constexpr DWORD kPathUnits = 1024;

void readCommandLine() {
    CommandLineInfo info = parseCommandLine(GetCommandLineA());
    std::memcpy(moduleState().commandTail, info.commandTail, sizeof moduleState().commandTail);
    if (info.silentSwitch) {
        sfxSettings().silentMode = 1;
        sfxSettings().silentSwitch = true;
    }
}

// The module opens itself through the wide path, which holds any folder
// name; the ANSI one, with "?" for what the code page lacks, is for display.
// Where the wide calls are missing, the ANSI path serves for both.
void learnModulePath(ModuleState& module) {
    const DWORD count = GetModuleFileNameW(nullptr, module.modulePathW, kPathUnits);
    if (count == 0 || count >= kPathUnits) module.modulePathW[0] = 0;
    GetModuleFileNameA(nullptr, module.modulePath, sizeof module.modulePath);
    module.modulePath[sizeof module.modulePath - 1] = 0;
    if (module.modulePathW[0] == 0 || !SetEnvironmentVariableW(L"sfxname", module.modulePathW))
        SetEnvironmentVariableA("sfxname", module.modulePath);
}

void loadResources() {
    ModuleResources& resources = moduleResources();
    resources.instance = GetModuleHandleA(nullptr);
    resources.icon = LoadIconA(resources.instance, MAKEINTRESOURCEA(100));
    resources.bitmap = LoadBitmapA(resources.instance, MAKEINTRESOURCEA(101));
}

void releaseResources() {
    ModuleResources& resources = moduleResources();
    if (resources.icon != nullptr) DestroyIcon(resources.icon);
    if (resources.bitmap != nullptr) DeleteObject(resources.bitmap);
    resources.icon = nullptr;
    resources.bitmap = nullptr;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ModuleState& module = moduleState();
    RunState& state = runState();

    restrictLibrarySearch();
    buildLeadByteTable();
    readCommandLine();
    learnModulePath(module);
    loadResources();
    UiLibraries libraries;
    loadUiLibraries(libraries);
    setUserServices(&startDialog());
    loadModuleMessages(module.modulePath, module.modulePathW);

    HtmlView startView, licenseView;
    startTextView() = &startView;
    licenseTextView() = &licenseView;
    runStartDialog();
    state.startDialogWindow = nullptr;
    licenseTextView() = nullptr;
    startTextView() = nullptr;

    if (state.cancelState == 0 && state.errorLineCount == 0) runScriptOn(nullptr, PhaseSetup);
    releaseView(startView);
    releaseView(licenseView);
    releaseUiLibraries(libraries);
    if (sfxSettings().tempMode) removeTempFolder();
    wipeStoredPassword();
    if (module.scriptLength > 0) std::free(module.scriptText);
    module.scriptText = nullptr;
    module.scriptLength = 0;
    releaseResources();
    releaseModuleMessages();

    if (exitCode() == 0 && state.cancelState != 0) raiseError(ExitUserBreak);
    state.cancelState = 2;
    ExitProcess(static_cast<UINT>(exitCode()));
}
