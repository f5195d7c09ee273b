// The walk below the destination: every component that exists must be a real
// folder or file, never a symbolic link that could lead elsewhere.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/charset.h"
#include "platform/paths.h"
#include "platform/safe_path.h"

bool pathStaysInside(const char* destinationRoot, const char* relativePath) {
    char path[4096];
    size_t length = std::strlen(destinationRoot);
    if (length >= sizeof path) return false;
    std::memcpy(path, destinationRoot, length);
    const char* p = relativePath;
    while (*p != 0) {
        while (isSeparator(*p)) p++;
        const char* end = p;
        while (*end != 0 && !isSeparator(*end)) end++;
        const size_t part = static_cast<size_t>(end - p);
        if (part == 0) break;
        if (part == 2 && p[0] == '.' && p[1] == '.') return false;
        if (length + part + 2 > sizeof path) return false;
        if (length > 0 && path[length - 1] != '/') path[length++] = '/';
        std::memcpy(path + length, p, part);
        length += part;
        path[length] = 0;
        struct stat st {};
        if (lstat(path, &st) != 0) return true;  // the rest will be created fresh
        if (S_ISLNK(st.st_mode)) return false;
        p = end;
    }
    return true;
}

bool pathStaysInside(const wchar_t* destinationRoot, const wchar_t* relativePath) {
    char root[4096];
    char relative[4096];
    return toNarrow(destinationRoot, root, sizeof root) && toNarrow(relativePath, relative, sizeof relative) &&
           pathStaysInside(root, relative);
}
