#pragma once
// The system's FILETIME (two 32-bit halves) and the 64-bit count of 100 ns
// since 1601 that the archive and TimeValue carry.
#include <windows.h>

#include <cstdint>

inline FILETIME toFiletime(uint64_t value) {
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(value);
    result.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return result;
}

inline uint64_t fromFiletime(const FILETIME& value) {
    return static_cast<uint64_t>(value.dwHighDateTime) << 32 | value.dwLowDateTime;
}
