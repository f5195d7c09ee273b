// Path and name functions. Narrow scans step by characters through the
// lead-byte table; when the code page is single-byte they reduce to byte scans.
#include "platform/paths.h"

#include <cstring>

#include "platform/charset.h"

namespace {

// True when the code page is single-byte or c is no lead byte; namePart uses it so a trail byte is
// never read as a drive letter.
bool isSingleByte(char c) {
    const LeadByteTable& t = leadByteTable();
    return !t.multibyte || !t.lead[static_cast<unsigned char>(c)];
}

// folderPart with a bound: at most capacity - 1 bytes are copied.
void copyFolderPart(const char* path, char* output, size_t capacity) {
    // The folder part keeps its trailing separator; capacity must be at least 1 for the cut to
    // leave room for the terminator.
    size_t length = static_cast<size_t>(namePart(path) - path);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(output, path, length);
    output[length] = 0;
}

bool containsWildcard(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

template <typename Char>
bool isSeparatorOrDot(Char c) {
    return c == '\\' || c == '/' || c == '.';
}

// Returns a pointer into name past every prefix that could leave the destination folder: all up to
// the last "\..\", a drive "X:", a "\\server\share\" root and leading runs of separators and dots.
// Example: "C:\..\x\..\y" gives "y".
template <typename Char>
const Char* stripUnsafe(const Char* name) {
    // Everything up to the last "\..\" (either separator) goes.
    const Char* tail = name;
    for (const Char* p = name; *p != 0; p++)
        if (isSeparator(p[0]) && p[1] == '.' && p[2] == '.' && isSeparator(p[3])) tail = p + 4;

    // Removing one prefix can expose another, so rounds repeat: "\C:\x" loses "\" in one round and
    // "C:\" in the next, leaving "x".
    while (*tail != 0) {
        const Char* p = tail;
        // Any character followed by ':' counts as a drive here.
        if (p[0] != 0 && p[1] == ':') p += 2;
        if (p[0] == '\\' && p[1] == '\\') {
            const Char* serverEnd = p + 2;
            while (*serverEnd != 0 && *serverEnd != '\\') serverEnd++;
            if (*serverEnd == '\\') {
                const Char* shareEnd = serverEnd + 1;
                while (*shareEnd != 0 && *shareEnd != '\\') shareEnd++;
                // The share root goes only when a backslash follows the share; otherwise the
                // leading "\\" is dropped by the run below, leaving "server\share".
                if (*shareEnd == '\\') p = shareEnd + 1;
            }
        }
        // A run of separators and dots goes up to its last separator, so a
        // leading ".hidden" keeps its dot.
        const Char* s = p;
        for (const Char* q = p; isSeparatorOrDot(*q); q++)
            if (*q != '.') s = q + 1;
        // A round that removed nothing ends the scan.
        if (s == tail) break;
        tail = s;
    }
    // A name that is exactly ".." becomes empty.
    if (tail[0] == '.' && tail[1] == '.' && tail[2] == 0) tail += 2;
    return tail;
}

template <typename Char>
void copyTail(const Char* tail, Char* output) {
    // At most 1023 units are copied, so output needs 1024; memmove allows output to overlap name.
    size_t length = 0;
    while (tail[length] != 0 && length < 1023) length++;
    std::memmove(output, tail, length * sizeof(Char));
    output[length] = 0;
}

}  // namespace

// The name starts after the last separator, found by stepping whole characters; without one it
// starts after a drive: "C:file" gives "file", "a\b.txt" gives "b.txt".
const char* namePart(const char* path) {
    const char* after = nullptr;
    for (const char* p = path; *p != 0; p = nextCharacter(p))
        if (isSeparator(*p)) after = p + 1;
    if (after != nullptr) return after;
    if (path[0] != 0 && path[1] == ':' && isSingleByte(path[0])) return path + 2;
    return path;
}

// Wide text has no lead bytes, so the scan runs backwards and the drive test needs no single-byte
// check.
const wchar_t* namePart(const wchar_t* path) {
    const size_t length = wideLength(path);
    for (size_t i = length; i > 0; i--)
        if (isSeparator(path[i - 1])) return path + i;
    if (length >= 2 && path[1] == ':') return path + 2;
    return path;
}

// The start of the last character, which may be two bytes; an empty string gives s itself.
const char* lastCharacter(const char* s) {
    const char* last = s;
    for (const char* p = s; *p != 0; p = nextCharacter(p)) last = p;
    return last;
}

// No bound: output must hold the folder part and its terminator; memmove lets output be path
// itself.
void folderPart(const char* path, char* output) {
    const size_t length = static_cast<size_t>(namePart(path) - path);
    std::memmove(output, path, length);
    output[length] = 0;
}

// The separator before the name is cut too, except a root's: "C:\a\b" gives "C:\a", "C:\b" gives
// "C:\", "\b" gives "\" and "a\b" gives "a".
void cutNamePart(char* path) {
    char* p = namePart(path);
    const ptrdiff_t offset = p - path;
    // The separator before the name goes too, except the one of a root.
    if (offset >= 2 && (path[1] != ':' || offset >= 4)) p--;
    *p = 0;
}

// The returned tail points into name; output, when given, receives a copy of at most 1023 bytes.
const char* stripUnsafePrefix(const char* name, char* output) {
    const char* tail = stripUnsafe(name);
    if (output != nullptr) copyTail(tail, output);
    return tail;
}

const wchar_t* stripUnsafePrefix(const wchar_t* name, wchar_t* output) {
    const wchar_t* tail = stripUnsafe(name);
    if (output != nullptr) copyTail(tail, output);
    return tail;
}

// Only the name part is searched, so a dot in a folder name never counts.
const char* findExtension(const char* path) { return findLastCharacter(namePart(path), '.'); }

// extension is compared without its dot, case ignored.
bool hasExtension(const char* path, const char* extension) {
    const char* dot = findExtension(path);
    return dot != nullptr && equalsIgnoreCase(dot + 1, extension);
}

// The wide mask decides when it is non-empty, as for other name pairs.
bool hasWildcards(const char* mask, const wchar_t* maskW) {
    if (maskW != nullptr && *maskW != 0) return wideFindAny(maskW, L"*?") != nullptr;
    return mask != nullptr && containsWildcard(mask);
}

// The empty name, a colon past the drive position, control bytes and any of ?*<>|" are refused.
bool isValidFileName(const char* name) {
    if (name[0] == 0) return false;
    // A colon after the drive position names a stream or a second drive.
    if (name[1] != 0 && std::strchr(name + 2, ':') != nullptr) return false;
    for (const char* p = name; *p != 0; p = nextCharacter(p))
        if (static_cast<unsigned char>(*p) < 32) return false;
    return std::strpbrk(name, "?*<>|\"") == nullptr;
}

// Bad characters become '_': with strict, control bytes and ?*<>|"; otherwise only ? and *. A
// colon at offset 2 or beyond is always bad, so "C:" stays.
void repairFileName(char* name, bool strict) {
    for (char* p = name; *p != 0; p = nextCharacter(p)) {
        const auto c = static_cast<unsigned char>(*p);
        bool bad;
        if (strict)
            bad = c < 32 || std::strchr("?*<>|\"", c) != nullptr;
        else
            bad = c == '?' || c == '*';
        if (c == ':' && p - name >= 2) bad = true;
        if (bad) *p = '_';
    }
}

// Copies into a distinct output, else converts in place; a source too long for size leaves output
// empty and nothing is converted.
void slashesToBackslashes(char* source, char* output, size_t size) {
    if (output != nullptr && output != source) {
        const size_t length = std::strlen(source);
        if (length >= size) {
            if (size > 0) output[0] = 0;
            return;
        }
        std::memcpy(output, source, length + 1);
    } else {
        output = source;
    }
    for (char* p = output; *p != 0; p = nextCharacter(p))
        if (*p == '/') *p = '\\';
}

bool hasDriveLetter(const char* path) {
    if (path[0] == 0) return false;
    // upperOem folds the letter, so "c:" counts as a drive too.
    const unsigned char upper = upperOem(static_cast<unsigned char>(path[0]));
    return upper >= 'A' && upper <= 'Z' && path[1] == ':';
}

// Gives "C:\" for a drive path and "\\srv\data\" for "\\srv\data\x"; without a backslash after the
// share the whole path, bounded by 1023 bytes; otherwise empty, "\\srv" included.
void pathRoot(const char* path, char* output) {
    output[0] = 0;
    if (hasDriveLetter(path)) {
        output[0] = path[0];
        output[1] = ':';
        output[2] = '\\';
        output[3] = 0;
        return;
    }
    if (path[0] != '\\' || path[1] != '\\') return;
    const char* serverEnd = findCharacter(path + 2, '\\');
    if (serverEnd == nullptr) return;
    const char* shareEnd = findCharacter(serverEnd + 1, '\\');
    size_t length = shareEnd != nullptr ? static_cast<size_t>(shareEnd - path) + 1 : std::strlen(path);
    if (length > 1023) length = 1023;
    std::memcpy(output, path, length);
    output[length] = 0;
}

// Reads the digits after the last ';', as in "a.txt;12" giving 12, and with cut drops ";12"; the
// wide suffix is read only when the narrow one gave 0.
unsigned splitVersionSuffix(char* name, wchar_t* nameW, bool cut) {
    unsigned version = 0;
    if (char* semicolon = findLastCharacter(name, ';')) {
        for (const char* p = semicolon + 1; *p >= '0' && *p <= '9'; p++) version = version * 10 + unsigned(*p - '0');
        if (cut) *semicolon = 0;
    }
    if (nameW != nullptr) {
        if (wchar_t* semicolon = wideFindLast(nameW, L';')) {
            if (version == 0) version = wideToNumber(semicolon + 1);
            if (cut) *semicolon = 0;
        }
    }
    return version;
}

// Matches in order: the mask is the name or a folder holding it ("docs" matches "docs\a.txt"); the
// mask is the name's folder; a wildcard folder matches the whole path; a wildcard name part needs
// the name's folder to start with the mask's, so "src\*.c" matches "src\x\y.c"; otherwise the
// folders must be equal.
bool maskMatchesName(const char* mask, const char* name) {
    const size_t maskLength = std::strlen(mask);
    if (std::strlen(name) >= maskLength && equalsIgnoreCaseN(name, mask, maskLength)) {
        const char after = name[maskLength];
        if (after == 0 || isSeparator(after)) return true;
    }
    char maskFolder[1024];
    char nameFolder[1024];
    copyFolderPart(mask, maskFolder, sizeof maskFolder);
    copyFolderPart(name, nameFolder, sizeof nameFolder);
    // Catches a mask ending in a separator, as "docs\" against "docs\a.txt", which the prefix test
    // above misses.
    if (equalsIgnoreCase(mask, nameFolder)) return true;
    if (containsWildcard(maskFolder)) return wildcardMatch(mask, name, false);
    if (containsWildcard(mask)) {
        const size_t folderLength = std::strlen(maskFolder);
        if (folderLength != 0 &&
            (std::strlen(nameFolder) < folderLength || !equalsIgnoreCaseN(nameFolder, maskFolder, folderLength)))
            return false;
    } else if (!equalsIgnoreCase(nameFolder, maskFolder)) {
        return false;
    }
    // Temporary files of the archiver are never selected.
    const char* nameOnly = namePart(name);
    // Names beginning "__ulk_", case ignored, are refused whatever the mask.
    if (std::strlen(nameOnly) >= 6 && equalsIgnoreCaseN(nameOnly, "__ulk_", 6)) return false;
    return wildcardMatch(namePart(mask), nameOnly, false);
}

// '?' takes one character and '*' tries every following tail recursively; "*.*" matches anything,
// and "*." matches names with no dot or whose first dot is their last character.
bool wildcardMatch(const char* mask, const char* name, bool matchCase) {
    auto fold = [matchCase](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return matchCase ? byte : upperAnsi(byte);
    };
    for (;;) {
        const unsigned char m = fold(*mask++);
        const unsigned char n = fold(*name);
        if (m == 0) return n == 0;
        if (m == '?') {
            if (n == 0) return false;
            name++;
            continue;
        }
        if (m == '*') {
            if (*mask == 0) return true;
            if (*mask == '.') {
                if (mask[1] == '*' && mask[2] == 0) return true;
                const char* dot = std::strchr(name, '.');
                if (mask[1] == 0) return dot == nullptr || dot[1] == 0;
                if (dot != nullptr) {
                    // "*.ext" against a name with one dot left: compare the extensions.
                    if (!containsWildcard(mask) && std::strchr(dot + 1, '.') == nullptr)
                        return matchCase ? std::strcmp(dot + 1, mask + 1) == 0 : equalsIgnoreCase(dot + 1, mask + 1);
                    name = dot;
                }
            }
            for (; *name != 0; name++)
                if (wildcardMatch(mask, name, matchCase)) return true;
            return false;
        }
        if (m == n) {
            name++;
            continue;
        }
        // A mask dot at the end of the name is skipped, so "abc." matches "abc".
        if (m == '.' && n == 0) return wildcardMatch(mask, name, matchCase);
        return false;
    }
}
