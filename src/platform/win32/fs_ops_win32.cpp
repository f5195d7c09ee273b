// Windows file system operations. The wide call is taken on the NT family
// whenever a non-empty wide name exists, or the narrow name is UTF-8 (see
// WideName); the narrow call otherwise.
#include <windows.h>

#include <cstring>

#include "platform/charset.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"
#include "platform/win32/filetime.h"
#include "platform/win32/wide_name.h"

namespace {

template <typename Data>
void fillCommon(const Data& data, FoundEntry& entry) {
    // For example nFileSizeHigh 1 and nFileSizeLow 5 give 4294967301.
    entry.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    entry.attributes = data.dwFileAttributes;
    entry.rawCreation = fromFiletime(data.ftCreationTime);
    entry.rawAccess = fromFiletime(data.ftLastAccessTime);
    entry.rawWrite = fromFiletime(data.ftLastWriteTime);
    entry.modificationTime.fromFileTime(entry.rawWrite);
    entry.creationTime.fromFileTime(entry.rawCreation);
    entry.accessTime.fromFileTime(entry.rawAccess);
    entry.dosTime = entry.modificationTime.toDosTime();
    entry.isFolder = isFolderAttributes(entry.attributes);
}

// The pattern with its name part replaced by found; false when it does not fit.
bool joinFound(const wchar_t* pattern, const wchar_t* found, wchar_t* out) {
    // folder is the length of the pattern before namePart. The check keeps the joined name and its
    // terminator within 1024 units. For example "C:\dir\*.txt" with found "a.txt" gives
    // "C:\dir\a.txt".
    const size_t folder = static_cast<size_t>(namePart(pattern) - pattern);
    if (folder + wideLength(found) >= 1024) return false;
    wideCopyN(out, pattern, folder);
    wideCopy(out + folder, found);
    return true;
}

// This is the narrow twin. memcpy copies the folder bytes without a terminator, and strcpy then
// adds the name and the terminator.
bool joinFound(const char* pattern, const char* found, char* out) {
    const size_t folder = static_cast<size_t>(namePart(pattern) - pattern);
    if (folder + std::strlen(found) >= 1024) return false;
    std::memcpy(out, pattern, folder);
    std::strcpy(out + folder, found);
    return true;
}

// One search step: start a search when *handle is INVALID_HANDLE_VALUE,
// continue it otherwise. False when nothing (more) was found.
bool searchStep(const char* mask, const wchar_t* maskW, HANDLE* handle, FoundEntry& entry) {
    // On the NT family the wide calls are used. The wide mask is preferred, and the narrow mask is
    // converted only when the wide one is empty.
    if (isNtSystem()) {
        wchar_t pattern[1024];
        if (*maskW != 0)
            wideCopy(pattern, maskW);
        else if (!toWide(mask, pattern, 1024))
            return false;
        WIN32_FIND_DATAW data;
        if (*handle == INVALID_HANDLE_VALUE) {
            *handle = FindFirstFileW(pattern, &data);
            if (*handle == INVALID_HANDLE_VALUE) return false;
        } else if (!FindNextFileW(*handle, &data)) {
            return false;
        }
        // When the joined wide name does not fit it is emptied, and the narrow name made from it
        // below is then empty too.
        if (!joinFound(pattern, data.cFileName, entry.wideName)) entry.wideName[0] = 0;
        // The narrow name is derived from the wide one, so both name the same entry.
        toNarrow(entry.wideName, entry.name, sizeof entry.name);
        // A short name that cannot be converted is left empty rather than half-written.
        if (!toNarrow(data.cAlternateFileName, entry.shortName, sizeof entry.shortName)) entry.shortName[0] = 0;
        // A plain-ASCII name is carried by the narrow name alone. FileFinder::next relies on that
        // when it tests entry.name.
        if (isPlainAscii(entry.wideName)) entry.wideName[0] = 0;
        fillCommon(data, entry);
        return true;
    }
    // On the older family the ANSI calls are used. The narrow mask is preferred, and the wide mask
    // is converted only when the narrow one is empty.
    char pattern[1024];
    if (*mask != 0)
        std::strcpy(pattern, mask);
    else if (!toNarrow(maskW, pattern, sizeof pattern))
        return false;
    WIN32_FIND_DATAA data;
    if (*handle == INVALID_HANDLE_VALUE) {
        *handle = FindFirstFileA(pattern, &data);
        if (*handle == INVALID_HANDLE_VALUE) return false;
    } else if (!FindNextFileA(*handle, &data)) {
        return false;
    }
    if (!joinFound(pattern, data.cFileName, entry.name)) entry.name[0] = 0;
    if (!toWide(entry.name, entry.wideName, 1024)) entry.wideName[0] = 0;
    // strncpy does not terminate a name that fills the buffer, so the next line terminates it.
    std::strncpy(entry.shortName, data.cAlternateFileName, sizeof entry.shortName - 1);
    entry.shortName[sizeof entry.shortName - 1] = 0;
    if (isPlainAscii(entry.name)) entry.wideName[0] = 0;
    fillCommon(data, entry);
    return true;
}

// Only the name part is compared, so "C:\dir\.." counts as a dot entry.
bool isDotEntry(const char* name) {
    const char* part = namePart(name);
    return std::strcmp(part, ".") == 0 || std::strcmp(part, "..") == 0;
}

}  // namespace

// A null search means no open search. It is reset after closing, so calling this twice is
// harmless.
void FileFinder::closeSearch() {
    if (search != nullptr) FindClose(static_cast<HANDLE>(search));
    search = nullptr;
}

// When both masks are empty the result is false. firstCall closes any earlier search and starts a
// new one. Once search is null, every call returns false until firstCall is set again. The loop
// skips "." and "..".
bool FileFinder::next(FoundEntry& entry) {
    if (mask[0] == 0 && maskW[0] == 0) return false;
    for (;;) {
        HANDLE handle = search != nullptr ? static_cast<HANDLE>(search) : INVALID_HANDLE_VALUE;
        if (firstCall) {
            closeSearch();
            handle = INVALID_HANDLE_VALUE;
        } else if (search == nullptr) {
            return false;
        }
        firstCall = false;
        const bool found = searchStep(mask, maskW, &handle, entry);
        // A step that fails on FindNext leaves a valid handle, so search stays set until
        // closeSearch.
        search = handle != INVALID_HANDLE_VALUE ? handle : nullptr;
        if (!found) return false;
        // ".." may be the name part of a wide name that was emptied as plain ASCII.
        if (!isDotEntry(entry.name)) return true;
    }
}

// A single search step returns only its first match, so masks with wildcards are refused. Null
// masks become empty strings, and the handle is closed here so no search stays open.
bool findOne(const char* mask, const wchar_t* maskW, FoundEntry& entry) {
    if (hasWildcards(mask, maskW)) return false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const bool found = searchStep(mask != nullptr ? mask : "", maskW != nullptr ? maskW : L"", &handle, entry);
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    return found;
}

// The attributes are applied only after the folder is created. A missing file or path, such as a
// parent that does not exist, is FolderBadPath. Every other error is FolderFailed.
int createOneFolder(const char* name, const wchar_t* nameW, uint32_t attributes) {
    const WideName wide(name, nameW);
    const BOOL created = wide.get() ? CreateDirectoryW(wide.get(), nullptr) : CreateDirectoryA(name, nullptr);
    if (created) {
        setAttributes(name, nameW, attributes);
        return FolderCreated;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderBadPath : FolderFailed;
}

void setFolderTimes(const char* name, const wchar_t* nameW, const TimeValue* modification,
                    const TimeValue* creation, const TimeValue* access) {
    // This does nothing on the older family. A folder can be opened only with
    // FILE_FLAG_BACKUP_SEMANTICS, and the read-only attribute is lifted for the write and then
    // restored to its exact former value.
    if (!isNtSystem()) return;
    auto given = [](const TimeValue* time) { return time != nullptr && time->isSet(); };
    const uint32_t attributes = getAttributes(name, nameW);
    // Attributes are cleared only when they could be read and include read-only.
    const bool cleared = attributes != kInvalidAttributes && (attributes & kAttrReadOnly) != 0;
    if (cleared) clearAttributes(name, nameW);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const WideName wide(name, nameW);
    HANDLE handle = wide.get() ? CreateFileW(wide.get(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                               : CreateFileA(name, GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        // times is not initialised. Only the slots whose time is given are filled, and only those
        // are passed on.
        FILETIME times[3];
        const TimeValue* values[3] = {creation, access, modification};
        for (int i = 0; i < 3; i++)
            if (given(values[i])) times[i] = toFiletime(values[i]->toFileTime());
        SetFileTime(handle, given(creation) ? &times[0] : nullptr, given(access) ? &times[1] : nullptr,
                    given(modification) ? &times[2] : nullptr);
        CloseHandle(handle);
    }
    if (cleared) setAttributes(name, nameW, attributes);
}

bool pathExists(const char* name, const wchar_t* nameW) { return getAttributes(name, nameW) != kInvalidAttributes; }

uint32_t getAttributes(const char* name, const wchar_t* nameW) {
    const WideName wide(name, nameW);
    return wide.get() ? GetFileAttributesW(wide.get()) : GetFileAttributesA(name);
}

bool setAttributes(const char* name, const wchar_t* nameW, uint32_t attributes) {
    const WideName wide(name, nameW);
    return (wide.get() ? SetFileAttributesW(wide.get(), attributes) : SetFileAttributesA(name, attributes)) != 0;
}

// This backend keeps no Unix mode, so reading one always fails.
bool readUnixMode(const char*, const wchar_t*, uint32_t&) { return false; }

// A folder mode, or any mode with the owner-write bit, is left alone and reports success.
// Otherwise read-only is added. For example 0100444 makes the file read-only, while 0100644
// changes nothing. Read-only is never cleared here.
bool setUnixMode(const char* name, const wchar_t* nameW, uint32_t mode) {
    constexpr uint32_t kTypeMask = 0170000, kTypeFolder = 0040000, kOwnerWrite = 0200;
    if ((mode & kTypeMask) == kTypeFolder || (mode & kOwnerWrite) != 0) return true;
    const uint32_t attributes = getAttributes(name, nameW);
    return attributes != kInvalidAttributes && setAttributes(name, nameW, attributes | kAttrReadOnly);
}

bool removeFile(const char* name, const wchar_t* nameW) {
    const WideName wide(name, nameW);
    return (wide.get() ? DeleteFileW(wide.get()) : DeleteFileA(name)) != 0;
}

bool removeEmptyFolder(const char* name, const wchar_t* nameW) {
    const WideName wide(name, nameW);
    return (wide.get() ? RemoveDirectoryW(wide.get()) : RemoveDirectoryA(name)) != 0;
}

// The wide call is used only when both names have wide forms. Otherwise the NT family moves with
// replace. The older family deletes the target first and ignores the result, so a missing target
// does not stop the move.
bool replaceFile(const char* from, const wchar_t* fromW, const char* to, const wchar_t* toW) {
    const WideName wideFrom(from, fromW), wideTo(to, toW);
    if (wideFrom.get() && wideTo.get()) return MoveFileExW(wideFrom.get(), wideTo.get(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (isNtSystem()) return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
    // The older family has no replacing move: the old file goes first.
    DeleteFileA(to);
    return MoveFileA(from, to) != 0;
}

// The result is a full path of under 1024 bytes. If it cannot be made, the source is copied
// instead unless the two buffers are the same. memcpy copies length + 1 bytes so the terminator
// comes along.
void makeFullPath(const char* source, char* destination) {
    const WideName wide(source, nullptr);
    if (wide.get() != nullptr) {
        wchar_t fullW[1024];
        char full[1024];
        const DWORD length = GetFullPathNameW(wide.get(), 1024, fullW, nullptr);
        if (length > 0 && length < 1024 && toNarrow(fullW, full, sizeof full))
            std::strcpy(destination, full);
        else if (destination != source)
            std::strcpy(destination, source);
        return;
    }
    char full[1024];
    char* namePosition = nullptr;
    const DWORD length = GetFullPathNameA(source, sizeof full, full, &namePosition);
    if (length > 0 && length < sizeof full)
        std::memcpy(destination, full, length + 1);
    else if (destination != source)
        std::strcpy(destination, source);
}

// The value is cached in major after the first call. It is the reported major version on the NT
// family, and 0 on the older family or when GetVersionExA fails.
int ntMajorVersion() {
    static int major = -1;
    if (major < 0) {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
        major = GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT ? static_cast<int>(info.dwMajorVersion) : 0;
    }
    return major;
}
