// Creating a folder path level by level. Only native separators split levels;
// a level that exists already simply fails to be created.
#include <cstring>

#include "platform/charset.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"

void createFolderPath(const char* path, const wchar_t* pathW, bool skipLast) {
    // A non-empty wide path is scanned instead of the narrow one; each separator met ends a prefix
    // that is created as a folder, with an empty narrow twin when conversion fails.
    if (pathW != nullptr && *pathW != 0) {
        wchar_t prefix[1024];
        char narrow[1024];
        size_t i = 0;
        // At most 1023 units are scanned so each prefix fits the buffers; a longer path stops with
        // pathW[i] non-zero, and its last component is then not created.
        for (; i < 1023 && pathW[i] != 0; i++) {
            if (pathW[i] != static_cast<wchar_t>(kNativeSeparator)) continue;
            wideCopyN(prefix, pathW, i);
            prefix[i] = 0;
            if (!toNarrow(prefix, narrow, sizeof narrow)) narrow[0] = 0;
            createOneFolder(narrow, prefix, 0);
        }
        // The whole path is created here unless it ended in a separator, since the loop already
        // made it then: "a\b" gives "a" in the loop and "a\b" here.
        if (!skipLast && pathW[i] == 0 && i > 0 && !isSeparator(pathW[i - 1])) {
            wideCopyN(prefix, pathW, i);
            prefix[i] = 0;
            if (!toNarrow(prefix, narrow, sizeof narrow)) narrow[0] = 0;
            createOneFolder(narrow, prefix, 0);
        }
        return;
    }
    char prefix[1024];
    const char* p = path;
    // nextCharacter steps over whole characters, so a trail byte equal to the separator never
    // splits a level.
    for (; *p != 0 && p - path < 1023; p = nextCharacter(p)) {
        if (*p != kNativeSeparator) continue;
        const size_t length = static_cast<size_t>(p - path);
        std::memcpy(prefix, path, length);
        prefix[length] = 0;
        createOneFolder(prefix, nullptr, 0);
    }
    if (!skipLast && *p == 0 && p != path && !isSeparator(*lastCharacter(path))) {
        const size_t length = static_cast<size_t>(p - path);
        std::memcpy(prefix, path, length);
        prefix[length] = 0;
        createOneFolder(prefix, nullptr, 0);
    }
}
