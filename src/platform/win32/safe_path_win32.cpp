// The walk below the destination on Windows: an existing component must not
// be a reparse point (symbolic link, junction, mount point), and a component
// with '~' must not be the 8.3 alias of an entry whose long name differs,
// since the alias could name a different entry than the checks above saw.
#include <windows.h>

#include "platform/charset.h"
#include "platform/paths.h"
#include "platform/safe_path.h"

bool pathStaysInside(const wchar_t* destinationRoot, const wchar_t* relativePath) {
    constexpr size_t kSize = 4096;
    wchar_t path[kSize];
    size_t length = wideLength(destinationRoot);
    if (length >= kSize) return false;
    wideCopy(path, destinationRoot);
    const wchar_t* p = relativePath;
    while (*p != 0) {
        while (isSeparator(*p)) p++;
        const wchar_t* end = p;
        while (*end != 0 && !isSeparator(*end)) end++;
        const size_t part = static_cast<size_t>(end - p);
        if (part == 0) break;
        if (part == 2 && p[0] == '.' && p[1] == '.') return false;
        if (length + part + 2 > kSize) return false;
        if (length > 0 && !isSeparator(path[length - 1])) path[length++] = L'\\';
        wideCopyN(path + length, p, part);
        length += part;
        path[length] = 0;
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // the rest will be created fresh
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
        bool hasTilde = false;
        for (const wchar_t* q = p; q < end; q++) hasTilde |= *q == L'~';
        if (hasTilde) {
            WIN32_FIND_DATAW data;
            HANDLE search = FindFirstFileW(path, &data);
            if (search == INVALID_HANDLE_VALUE) return false;
            FindClose(search);
            const int compared = CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, data.cFileName, -1, p,
                                                static_cast<int>(part));
            if (compared != CSTR_EQUAL) return false;
        }
        p = end;
    }
    return true;
}

bool pathStaysInside(const char* destinationRoot, const char* relativePath) {
    wchar_t root[4096];
    wchar_t relative[4096];
    return toWide(destinationRoot, root, 4096) && toWide(relativePath, relative, 4096) &&
           pathStaysInside(root, relative);
}
