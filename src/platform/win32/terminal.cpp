// Windows side of the console services.
#include "platform/terminal.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/charset.h"

namespace {
// Counts a standard handle as a console only when it exists and GetConsoleMode accepts it, so a
// handle redirected to a file or pipe gives false.
bool isConsole(DWORD which) {
    DWORD mode = 0;
    HANDLE handle = GetStdHandle(which);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}
}  // namespace

bool stdinIsTerminal() { return isConsole(STD_INPUT_HANDLE); }
bool stdoutIsTerminal() { return isConsole(STD_OUTPUT_HANDLE); }

// A COLUMNS value from 1 to 9999 wins. Otherwise the width of the visible window of the output
// console is used, and 80 when there is none. For example, a window from Left 0 to Right 119 gives
// 120.
int terminalColumns() {
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::strtol(columns, nullptr, 10);
        if (value > 0 && value < 10000) return int(value);
    }
    // The visible window, not the buffer, which may be far wider.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) &&
        info.srWindow.Right >= info.srWindow.Left)
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

bool readConsoleLine(char* buffer, size_t size, bool hidden) {
    if (size == 0) return false;
    buffer[0] = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    bool restore = false;
    const bool console = GetConsoleMode(input, &saved) != 0;
    // Echo goes off only for hidden input on a console, and restore records whether that change
    // took, so the mode is put back only when it was changed.
    if (hidden && console) restore = SetConsoleMode(input, saved & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
    bool got;
    if (console) {
        // A console gives UTF-16: every typed character arrives, whatever the
        // code page, and becomes narrow text in the narrow encoding.
        wchar_t line[1024];
        DWORD read = 0;
        // Reading at most 1023 units leaves room for the terminator written next.
        got = ReadConsoleW(input, line, 1023, &read, nullptr) != 0 && read > 0;
        line[got ? read : 0] = 0;
        // A line too long for the narrow buffer comes back empty but still counts as read.
        if (got && !toNarrow(line, buffer, size)) buffer[0] = 0;
        // The wide copy is wiped so a hidden entry does not stay behind in stack memory.
        SecureZeroMemory(line, sizeof line);
    } else {
        got = std::fgets(buffer, int(size), stdin) != nullptr;
    }
    if (restore) {
        SetConsoleMode(input, saved);
        // With echo off, the typed Enter was not shown, so a line end on stderr moves the cursor
        // on.
        std::fputc('\n', stderr);
    }
    if (!got) {
        buffer[0] = 0;
        return false;
    }
    // Cuts the text at the first CR or LF, since console input ends with "\r\n".
    buffer[std::strcspn(buffer, "\r\n")] = 0;
    return true;
}

void writeText(std::FILE* stream, const char* text) {
    const DWORD which = stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    DWORD mode = 0;
    HANDLE handle = GetStdHandle(which);
    // Any stream other than stdout and stderr, or a handle that is no console, is written through
    // the C stream unchanged.
    if ((stream != stdout && stream != stderr) || handle == INVALID_HANDLE_VALUE || handle == nullptr ||
        !GetConsoleMode(handle, &mode)) {
        std::fputs(text, stream);
        return;
    }
    // What the stream buffered must come first.
    std::fflush(stream);
    const UINT codePage = narrowNamesAreUtf8() ? CP_UTF8 : CP_ACP;
    const int units = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    // units includes the terminator, so 1 or less means empty text or a failed conversion, and
    // nothing is written.
    if (units <= 1) return;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, wide.data(), units);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(units - 1), &written, nullptr);
}
