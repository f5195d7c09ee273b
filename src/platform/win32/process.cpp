#include "platform/process.h"

#include <windows.h>

#include "platform/clock.h"

void exitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

uint32_t lastSystemError() { return GetLastError(); }
void setLastSystemError(uint32_t value) { SetLastError(value); }

void describeSystemError(uint32_t value, char* text, size_t size) {
    if (size == 0) return;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, value, 0, text,
                                  static_cast<DWORD>(size), nullptr);
    if (length == 0) {
        wsprintfA(text, size >= 24 ? "system error %lu" : "", static_cast<unsigned long>(value));
        return;
    }
    // The system's texts end with a period and a line end.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.' ||
                          text[length - 1] == ' '))
        text[--length] = 0;
}

uint32_t tickCountMs() { return GetTickCount(); }
