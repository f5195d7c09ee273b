#include "platform/process.h"

#include <windows.h>

#include "platform/clock.h"

void exitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

// Both calls are looked up: the first systems of the NT family lack the DLL
// folder, and systems before Windows 7 without its update lack the default
// search directories. The empty DLL folder takes the current directory out of
// the search order where the default directories are not known.
void restrictLibrarySearch() {
    constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return;
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetDllFolder = BOOL(WINAPI*)(LPCSTR);
    auto setDefault = reinterpret_cast<SetDefaultDirectories>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    auto setFolder = reinterpret_cast<SetDllFolder>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
    if (setDefault != nullptr) setDefault(kSearchSystem32);
    if (setFolder != nullptr) setFolder("");
}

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
