#include <windows.h>

#include "platform/charset.h"
#include "platform/process.h"

// In UTF-8 while narrow names are (the command-line tool), else in the ANSI
// code page.
bool programPath(char* path, size_t size) {
    constexpr DWORD kCapacity = 32768;
    static wchar_t wide[kCapacity];
    const DWORD length = GetModuleFileNameW(nullptr, wide, kCapacity);
    if (length == 0 || length >= kCapacity || size == 0) return false;
    const UINT codePage = narrowNamesAreUtf8() ? CP_UTF8 : CP_ACP;
    return WideCharToMultiByte(codePage, 0, wide, -1, path, static_cast<int>(size), nullptr, nullptr) > 0;
}
