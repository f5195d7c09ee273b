// Windows side of the console services.
#include "platform/terminal.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
bool isConsole(DWORD which) {
    DWORD mode = 0;
    HANDLE handle = GetStdHandle(which);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}
}  // namespace

bool stdinIsTerminal() { return isConsole(STD_INPUT_HANDLE); }
bool stdoutIsTerminal() { return isConsole(STD_OUTPUT_HANDLE); }
bool stderrIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

bool readConsoleLine(char* buffer, size_t size, bool hidden) {
    if (size == 0) return false;
    buffer[0] = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    bool restore = false;
    if (hidden && GetConsoleMode(input, &saved)) restore = SetConsoleMode(input, saved & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
    bool got = std::fgets(buffer, int(size), stdin) != nullptr;
    if (restore) {
        SetConsoleMode(input, saved);
        std::fputc('\n', stderr);
    }
    if (!got) {
        buffer[0] = 0;
        return false;
    }
    buffer[std::strcspn(buffer, "\r\n")] = 0;
    return true;
}
