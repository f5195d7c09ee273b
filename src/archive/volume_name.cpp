#include "archive/volume_name.h"

#include <cstdint>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSeparatorChar(char c) { return c == '\\' || c == '/'; }

// Start of the name part. Separators and dots are never trail bytes of a
// double-byte character in the code pages we meet, except the backslash, which
// is why the scan goes forwards and skips the second byte of a lead byte.
size_t namePartStart(const char* name) {
    size_t start = 0;
    size_t length = std::strlen(name);
    for (size_t i = 0; i < length; i++)
        if (isSeparatorChar(name[i])) start = i + 1;
    if (start == 0 && length >= 2 && name[1] == ':') start = 2;
    return start;
}

// Position of the extension's dot, or SIZE_MAX when the name part has none.
size_t extensionDot(const char* name) {
    size_t start = namePartStart(name);
    const char* dot = std::strrchr(name + start, '.');
    return dot == nullptr ? SIZE_MAX : size_t(dot - name);
}

bool equalsNoCase(const char* a, const char* b) {
    for (;; a++, b++) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// Replaces everything from position at by text; false when it does not fit.
bool replaceTail(char* name, size_t at, const char* text) {
    if (at + std::strlen(text) + 1 > kVolumeNameSize) return false;
    std::strcpy(name + at, text);
    return true;
}

// First in deriving a volume name: every volume name carries an extension, and the
// module's own "exe" or "sfx" counts as "ulk".
bool normaliseExtension(char* name, size_t& dot) {
    dot = extensionDot(name);
    if (dot == SIZE_MAX) {
        dot = std::strlen(name);
        return replaceTail(name, dot, ".ulk");
    }
    const char* ext = name + dot + 1;
    if (*ext == 0 || equalsNoCase(ext, "exe") || equalsNoCase(ext, "sfx")) return replaceTail(name, dot + 1, "ulk");
    return true;
}

bool countNewNumber(char* name) {
    size_t p = findVolumeNumber(name);
    name[p]++;
    // Only a digit that rolls over carries; a non-digit (a name without any
    // digit) is simply incremented.
    while (name[p] == '9' + 1) {
        name[p] = '0';
        if (p == 0 || !isDigit(name[p - 1])) {
            // The run is all nines: it grows by a leading "1".
            size_t length = std::strlen(name);
            if (length + 2 > kVolumeNameSize) return false;
            std::memmove(name + p + 1, name + p, length - p + 1);
            name[p] = '1';
            return true;
        }
        p--;
        name[p]++;
    }
    return true;
}

bool countOldNumber(char* name, size_t dot) {
    char* ext = name + dot;
    if (ext[1] == 0 || !isDigit(ext[2]) || !isDigit(ext[3])) return replaceTail(name, dot + 2, "00");
    char* q = ext + 3;
    (*q)++;
    while (*q == '9' + 1) {
        if (q[-1] == '.') {
            *q = 'A';
            break;
        }
        *q = '0';
        q--;
        (*q)++;
    }
    return true;
}

}  // namespace

size_t findVolumeNumber(const char* name) {
    size_t length = std::strlen(name);
    if (length == 0) return 0;
    size_t p = length - 1;
    while (p > 0 && !isDigit(name[p])) p--;
    size_t q = p;
    while (q > 0 && isDigit(name[q])) q--;
    // A digit run earlier in the same dot-free stretch (x.1of5.ulk) is the
    // volume number when it lies after the first dot of the name part.
    while (q > 0 && name[q] != '.') {
        if (isDigit(name[q])) {
            const char* firstDot = std::strchr(name + namePartStart(name), '.');
            if (firstDot != nullptr && name + q > firstDot) p = q;
            break;
        }
        q--;
    }
    return p;
}

bool deriveNextVolumeName(char* name, bool oldNumbering) {
    char work[kVolumeNameSize];
    if (std::strlen(name) >= kVolumeNameSize) return false;
    std::strcpy(work, name);
    size_t dot = 0;
    if (!normaliseExtension(work, dot)) return false;
    if (!(oldNumbering ? countOldNumber(work, dot) : countNewNumber(work))) return false;
    std::strcpy(name, work);
    return true;
}
