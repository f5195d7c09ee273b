// Entry point of the self-extractor module.
#include <windows.h>

#include "driver/command_line.h"
#include "platform/process.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CommandLineInfo commandLine = parseCommandLine(GetCommandLineA());
    (void)commandLine;
    char modulePath[1024];
    GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
    modulePath[sizeof modulePath - 1] = 0;
    SetEnvironmentVariableA("sfxname", modulePath);
    exitProcess(0);
}
