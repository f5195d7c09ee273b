#pragma once
// The name a POSIX file call gets: the wide twin as UTF-8 when it is present
// (the backend reports an NT-family system, so the wide name wins as it does
// on Windows), else the narrow name, which is UTF-8 already.
#include <cstddef>

#include "platform/charset.h"
#include "platform/fs_ops.h"

inline const char* systemName(const char* name, const wchar_t* nameW, char* buffer, size_t capacity) {
    if (isNtSystem() && nameW != nullptr && *nameW != 0 && toNarrow(nameW, buffer, capacity)) return buffer;
    return name != nullptr ? name : "";
}

constexpr size_t kSystemNameSize = 4096;

struct stat;
// Attribute word of a stat result: folder 0x10, read-only 0x01 when no write bit is set.
uint32_t attributesOfMode(unsigned mode);
