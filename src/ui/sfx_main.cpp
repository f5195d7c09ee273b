// The self-extractor module's program, which module_start.cpp enters. It
// loads what every dialog needs, hands the command line and its own path (the
// archive lives inside this file, published as "sfxname" for every program it
// starts) to the installer's run, and runs the start dialog over it. The run
// decides the rest, Setup and the exit code included; this never returns.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "driver/installer_run.h"
#include "platform/charset.h"
#include "platform/process.h"
#include "ui/html_view.h"
#include "ui/message_layer.h"
#include "ui/module_main.h"
#include "ui/module_resources.h"
#include "ui/start_dialog.h"
#include "ui/ui_libraries.h"

namespace {

constexpr DWORD kPathUnits = 1024;

// The module opens itself through the wide path, which holds any folder
// name; the ANSI one, with "?" for what the code page lacks, is for display.
// Where the wide calls are missing, the ANSI path serves for both.
void learnModulePath(InstallerRun& run) {
    char path[1024];
    wchar_t pathW[kPathUnits];
    const DWORD count = GetModuleFileNameW(nullptr, pathW, kPathUnits);
    if (count == 0 || count >= kPathUnits) pathW[0] = 0;
    GetModuleFileNameA(nullptr, path, sizeof path);
    path[sizeof path - 1] = 0;
    run.setModulePath(path, pathW[0] != 0 ? pathW : nullptr);
    if (run.modulePathW() == nullptr || !SetEnvironmentVariableW(L"sfxname", run.modulePathW()))
        SetEnvironmentVariableA("sfxname", run.modulePath());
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

void moduleMain() {
    restrictLibrarySearch();
    installSystemHooks();
    buildLeadByteTable();
    StartDialogParts parts;
    InstallerRun run(parts.prompts);
    run.readCommandLine(GetCommandLineA());
    learnModulePath(run);
    // The copy an uninstaller started to remove it: no window, no archive.
    if (run.cleanupOnly()) {
        run.runCleanup();
        ExitProcess(0);
    }
    loadResources();
    UiLibraries libraries;
    loadUiLibraries(libraries);
    loadModuleMessages(run.modulePath(), run.modulePathW());

    runStartDialog(run, parts);
    run.dialogEnded();
    releaseView(parts.textView);
    releaseView(parts.licenseView);
    releaseUiLibraries(libraries);
    const int code = run.finish();
    releaseResources();
    releaseModuleMessages();
    ExitProcess(static_cast<UINT>(code));
}
