// Entry point of the self-extractor module. It loads what every dialog needs,
// hands the command line and its own path (the archive lives inside this
// file, published as "sfxname" for every program it starts) to the
// installer's run, and runs the start dialog over it. The run decides the
// rest, Setup and the exit code included; this never returns.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "driver/installer_run.h"
#include "platform/charset.h"
#include "platform/process.h"
#include "ui/html_view.h"
#include "ui/message_layer.h"
#include "ui/module_resources.h"
#include "ui/start_dialog.h"
#include "ui/ui_libraries.h"

namespace {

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
    restrictLibrarySearch();
    installSystemHooks();
    buildLeadByteTable();
    InstallerRun run(modulePrompts());
    run.readCommandLine(GetCommandLineA());
    char modulePath[1024];
    GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
    modulePath[sizeof modulePath - 1] = 0;
    run.setModulePath(modulePath);
    SetEnvironmentVariableA("sfxname", run.modulePath());
    loadResources();
    UiLibraries libraries;
    loadUiLibraries(libraries);
    loadModuleMessages(run.modulePath());

    HtmlView startView, licenseView;
    startTextView() = &startView;
    licenseTextView() = &licenseView;
    runStartDialog(run);
    licenseTextView() = nullptr;
    startTextView() = nullptr;

    run.dialogEnded();
    releaseView(startView);
    releaseView(licenseView);
    releaseUiLibraries(libraries);
    const int code = run.finish();
    releaseResources();
    releaseModuleMessages();
    ExitProcess(static_cast<UINT>(code));
}
