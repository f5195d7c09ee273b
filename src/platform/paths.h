#pragma once
// Path and name functions over caller-owned NUL-terminated strings (at most
// 1024 characters; nothing here allocates). Narrow scans step by characters
// so that the trail byte of a double-byte character is never taken for a
// separator, a dot or a colon. Both '\\' and '/' separate path components.
#include <cstddef>

// The separator the system's file calls use: '\\' on Windows, '/' on POSIX.
extern const char kNativeSeparator;
// Turns every separator of a path into the native one, in place.
void toNativeSeparators(char* path);
void toNativeSeparators(wchar_t* path);

inline bool isSeparator(int c) { return c == '\\' || c == '/'; }

// Position of the name part (after the last separator, or after a drive prefix).
const char* namePart(const char* path);
const wchar_t* namePart(const wchar_t* path);
inline char* namePart(char* path) { return const_cast<char*>(namePart(static_cast<const char*>(path))); }
inline wchar_t* namePart(wchar_t* path) {
    return const_cast<wchar_t*>(namePart(static_cast<const wchar_t*>(path)));
}

// Start of the last character; the start itself for an empty string.
const char* lastCharacter(const char* s);
// Everything before the name part into output (which must be as large as path).
void folderPart(const char* path, char* output);
// Truncates the path to its folder: C:\dir\name -> C:\dir, C:\name -> C:\, dir\name -> dir.
void cutNamePart(char* path);

// The tail of an archived name that cannot reach above the folder it is joined
// to: drive prefixes, UNC server\share, leading separators and "..\" runs go.
// With an output buffer (1024 units) the tail is copied there too.
const char* stripUnsafePrefix(const char* name, char* output = nullptr);
const wchar_t* stripUnsafePrefix(const wchar_t* name, wchar_t* output = nullptr);

// Last '.' of the name part, nullptr when none.
const char* findExtension(const char* path);
inline char* findExtension(char* path) {
    return const_cast<char*>(findExtension(static_cast<const char*>(path)));
}
bool hasExtension(const char* path, const char* extension);
// The wide mask decides when given and non-empty, else the narrow one.
bool hasWildcards(const char* mask, const wchar_t* maskW = nullptr);
bool isValidFileName(const char* name);
// Replaces unusable characters by '_' in place; strict: "?*<>|", '"' and
// controls, else only "?*"; a ':' from index 2 on in both modes.
void repairFileName(char* name, bool strict);
// Slashes to backslashes, in place when output is nullptr or the source; a
// source that does not fit (length >= size) leaves the empty string in output.
void slashesToBackslashes(char* source, char* output = nullptr, size_t size = 0);
bool hasDriveLetter(const char* path);
// "C:\" or "\\server\share\" (output: 1024 bytes), or the empty string.
void pathRoot(const char* path, char* output);
// The number after the last ';' (0 when none); with cut, the names end at the ';'.
unsigned splitVersionSuffix(char* name, wchar_t* nameW, bool cut);
// Whether the extraction selects an archived name by a mask (case-insensitive).
bool maskMatchesName(const char* mask, const char* name);
// Windows-style wildcard match; without matchCase every byte is upper-cased.
bool wildcardMatch(const char* mask, const char* name, bool matchCase);
