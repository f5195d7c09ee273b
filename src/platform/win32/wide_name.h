#pragma once
// The wide name a system call of this backend gets: the wide twin when there
// is one, else, while narrow names are UTF-8 (the command-line tool), the
// narrow name converted. nullptr means the narrow (ANSI) call is taken.
#include "platform/charset.h"
#include "platform/fs_ops.h"

class WideName {
public:
    WideName(const char* name, const wchar_t* nameW) {
        if (!isNtSystem()) return;
        if (nameW != nullptr && *nameW != 0)
            wide = nameW;
        else if (narrowNamesAreUtf8() && name != nullptr && *name != 0 && toWide(name, buffer, 1024))
            wide = buffer;
    }
    WideName(const WideName&) = delete;
    WideName& operator=(const WideName&) = delete;
    const wchar_t* get() const { return wide; }

private:
    wchar_t buffer[1024];
    const wchar_t* wide = nullptr;
};
