// Entry point of the self-extractor module. It learns its own path (the
// archive lives inside this file), reads the command line, publishes the path
// as "sfxname" for every program it starts, loads the resources every dialog
// needs and ends the process with the collected exit code. The start dialog
// and the installer script take over between loading and ending.
#include <windows.h>

#include <cstring>

#include "driver/command_line.h"
#include "driver/error_accounting.h"
#include "driver/run_state.h"
#include "platform/charset.h"
#include "script/sfx_settings.h"

namespace {

char modulePath[1024];
char commandTail[1024];
HINSTANCE moduleInstance;
HICON dialogIcon;
HBITMAP dialogBitmap;

void readCommandLine() {
    CommandLineInfo info = parseCommandLine(GetCommandLineA());
    std::memcpy(commandTail, info.commandTail, sizeof commandTail);
    if (info.silentSwitch) {
        sfxSettings().silentMode = 1;
        sfxSettings().silentSwitch = true;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    buildLeadByteTable();
    readCommandLine();
    GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
    modulePath[sizeof modulePath - 1] = 0;
    SetEnvironmentVariableA("sfxname", modulePath);

    moduleInstance = GetModuleHandleA(nullptr);
    dialogIcon = LoadIconA(moduleInstance, MAKEINTRESOURCEA(100));
    dialogBitmap = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(101));

    runState().startDialogWindow = nullptr;

    if (dialogIcon != nullptr) DestroyIcon(dialogIcon);
    if (dialogBitmap != nullptr) DeleteObject(dialogBitmap);
    if (exitCode() == 0 && runState().cancelState != 0) raiseError(ExitUserBreak);
    runState().cancelState = 2;
    ExitProcess(static_cast<UINT>(exitCode()));
}
