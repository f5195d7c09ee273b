// POSIX file system operations. Attributes map onto mode bits: read-only is
// "no write bit", the folder bit comes from the file type, symbolic links
// report the reparse-point bit; the other attribute bits are not kept.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"
#include "platform/posix/system_name.h"

namespace {

// An absent or unset time becomes UTIME_OMIT, so the system call leaves that time as it is.
timespec timespecOf(const TimeValue* time) {
    timespec spec{};
    if (time == nullptr || !time->isSet()) {
        spec.tv_nsec = UTIME_OMIT;
        return spec;
    }
    const uint64_t fileTime = time->toFileTime();
    spec.tv_sec = static_cast<time_t>(posixSecondsOf(fileTime));
    spec.tv_nsec = static_cast<long>(posixNanosecondsOf(fileTime));
    return spec;
}

// Joins a and b into the destination, or writes nothing and fails when the two plus the terminator
// do not fit. With capacity 8, "abc" + "defg" (7) fits, while "abcd" + "efgh" (8) fails.
bool boundedCopy(char* destination, size_t capacity, const char* a, const char* b = "") {
    const size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
    if (lengthA + lengthB >= capacity) return false;
    std::memcpy(destination, a, lengthA);
    std::memcpy(destination + lengthA, b, lengthB + 1);
    return true;
}

// Fills everything but the names from a stat result.
void fillFromStat(const struct stat& st, bool isLink, FoundEntry& entry) {
    entry.size = static_cast<uint64_t>(st.st_size);
    entry.attributes = attributesOfMode(st.st_mode) | (isLink ? kAttrReparsePoint : 0);
    // st_ctim, the status change time, fills the creation fields.
    entry.rawCreation = fileTimeOfPosix(st.st_ctim.tv_sec, static_cast<uint32_t>(st.st_ctim.tv_nsec));
    entry.rawAccess = fileTimeOfPosix(st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec));
    entry.rawWrite = fileTimeOfPosix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    entry.modificationTime.fromFileTime(entry.rawWrite);
    entry.creationTime.fromFileTime(entry.rawCreation);
    entry.accessTime.fromFileTime(entry.rawAccess);
    // The DOS time is derived from the modification time only.
    entry.dosTime = entry.modificationTime.toDosTime();
    entry.isFolder = isFolderAttributes(entry.attributes);
    // No short names exist here, so the short name is always empty.
    entry.shortName[0] = 0;
}

void fillWideName(FoundEntry& entry) {
    // The wide name is cleared when the conversion fails or when isPlainAscii holds for it.
    if (!toWide(entry.name, entry.wideName, 1024) || isPlainAscii(entry.wideName)) entry.wideName[0] = 0;
}

// The search pattern as the system sees it: from the wide mask when there is one.
const char* patternOf(const char* mask, const wchar_t* maskW, char* buffer) {
    return systemName(mask, maskW, buffer, 1024);
}

}  // namespace

// Read-only means no write bit for user, group or others. Mode 0444 is read-only, 0644 is not.
uint32_t attributesOfMode(unsigned mode) {
    uint32_t attributes = 0;
    if (S_ISDIR(mode)) attributes |= kAttrFolder;
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= kAttrReadOnly;
    return attributes;
}

// Closing twice is harmless because search is reset to nullptr.
void FileFinder::closeSearch() {
    if (search != nullptr) closedir(static_cast<DIR*>(search));
    search = nullptr;
}

bool FileFinder::next(FoundEntry& entry) {
    if (mask[0] == 0) return false;
    char pattern[1024];
    // The folder part keeps its trailing separator, so the folder and an entry name can be joined
    // directly into a full name.
    const char* full = patternOf(mask, maskW, pattern);
    char folder[1024];
    folderPart(full, folder);
    const char* namePattern = namePart(full);
    // The folder is opened only on the first call; later calls continue reading the same stream.
    // When the folder part is empty, the current directory is read.
    if (firstCall) {
        closeSearch();
        search = opendir(folder[0] != 0 ? folder : ".");
        firstCall = false;
        if (search == nullptr) return false;
    }
    if (search == nullptr) return false;
    // Without wildcards the name must match the pattern byte for byte.
    const bool wild = hasWildcards(namePattern);
    while (dirent* found = readdir(static_cast<DIR*>(search))) {
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // The file system is case-sensitive here, and so is the pattern.
        if (wild ? !wildcardMatch(namePattern, name, true) : std::strcmp(namePattern, name) != 0) continue;
        // Entries whose full name would not fit, or that vanish before lstat, are skipped and the
        // scan goes on.
        if (!boundedCopy(entry.name, sizeof entry.name, folder, name)) continue;
        struct stat st {};
        if (lstat(entry.name, &st) != 0) continue;
        const bool isLink = S_ISLNK(st.st_mode);
        bool modeKnown = !isLink;
        if (isLink) {
            struct stat target {};
            // A link takes the mode of its target. For a dangling link modeKnown stays false, so
            // unixMode is 0 and the attributes come from the link's own mode.
            if (stat(entry.name, &target) == 0) st.st_mode = target.st_mode, modeKnown = true;
        }
        fillFromStat(st, isLink, entry);
        entry.unixMode = modeKnown ? st.st_mode : 0;
        fillWideName(entry);
        return true;
    }
    return false;
}

bool findOne(const char* mask, const wchar_t* maskW, FoundEntry& entry) {
    // Only an exact name is looked up here; a mask with wildcards is refused outright.
    if (hasWildcards(mask, maskW)) return false;
    char pattern[1024];
    const char* full = patternOf(mask, maskW, pattern);
    if (full[0] == 0 || !boundedCopy(entry.name, sizeof entry.name, full)) return false;
    struct stat st {};
    if (lstat(full, &st) != 0) return false;
    const bool isLink = S_ISLNK(st.st_mode);
    bool modeKnown = !isLink;
    if (isLink) {
        struct stat target {};
        if (stat(full, &target) == 0) st.st_mode = target.st_mode, modeKnown = true;
    }
    fillFromStat(st, isLink, entry);
    entry.unixMode = modeKnown ? st.st_mode : 0;
    fillWideName(entry);
    return true;
}

FolderResult createOneFolder(const char* name, const wchar_t* nameW, uint32_t attributes) {
    char buffer[kSystemNameSize];
    const char* path = systemName(name, nameW, buffer, sizeof buffer);
    if (mkdir(path, 0777) == 0) {
        // The path is already a system name, so it is passed as the narrow name with no wide name.
        setAttributes(path, nullptr, attributes);
        return FolderCreated;
    }
    // ENOENT and ENOTDIR mean that a component above the new folder is missing or is not a folder.
    return errno == ENOENT || errno == ENOTDIR ? FolderBadPath : FolderFailed;
}

void setFolderTimes(const char* name, const wchar_t* nameW, const TimeValue* modification, const TimeValue*,
                    const TimeValue* access) {
    // POSIX keeps no settable creation time; a read-only folder accepts new
    // times from its owner, so its attributes need no detour.
    const timespec times[2] = {timespecOf(access), timespecOf(modification)};
    // When neither time is set, no system call is made.
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) return;
    char buffer[kSystemNameSize];
    // Flags 0 means a symbolic link is followed and its target gets the times.
    utimensat(AT_FDCWD, systemName(name, nameW, buffer, sizeof buffer), times, 0);
}

bool pathExists(const char* name, const wchar_t* nameW) {
    char buffer[kSystemNameSize];
    struct stat st {};
    // lstat is used, so a dangling link still counts as existing.
    return lstat(systemName(name, nameW, buffer, sizeof buffer), &st) == 0;
}

uint32_t getAttributes(const char* name, const wchar_t* nameW) {
    char buffer[kSystemNameSize];
    const char* path = systemName(name, nameW, buffer, sizeof buffer);
    struct stat st {};
    if (lstat(path, &st) != 0) return kInvalidAttributes;
    if (!S_ISLNK(st.st_mode)) return attributesOfMode(st.st_mode);
    struct stat target {};
    // A link reports its target's type and write bits when the target is reachable, otherwise its
    // own mode. Either way the reparse-point bit is added.
    const unsigned mode = stat(path, &target) == 0 ? target.st_mode : st.st_mode;
    return attributesOfMode(mode) | kAttrReparsePoint;
}

bool setAttributes(const char* name, const wchar_t* nameW, uint32_t attributes) {
    char buffer[kSystemNameSize];
    const char* path = systemName(name, nameW, buffer, sizeof buffer);
    struct stat st {};
    // stat follows links, so the mode of a link's target is changed.
    if (stat(path, &st) != 0) return false;
    // Permission, setuid, setgid and sticky bits are kept; only write bits are taken away or given
    // back.
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly)
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        mode |= S_IWUSR;  // writable again, for the owner at least
    return chmod(path, mode) == 0;
}

bool readUnixMode(const char* name, const wchar_t* nameW, uint32_t& mode) {
    char buffer[kSystemNameSize];
    struct stat st {};
    if (stat(systemName(name, nameW, buffer, sizeof buffer), &st) != 0) return false;
    mode = st.st_mode;
    return true;
}

bool setUnixMode(const char* name, const wchar_t* nameW, uint32_t mode) {
    char buffer[kSystemNameSize];
    // Only the 0777 permission bits are applied; the setuid, setgid and sticky bits are cleared.
    return chmod(systemName(name, nameW, buffer, sizeof buffer), static_cast<mode_t>(mode & 0777)) == 0;
}

bool removeFile(const char* name, const wchar_t* nameW) {
    char buffer[kSystemNameSize];
    return unlink(systemName(name, nameW, buffer, sizeof buffer)) == 0;
}

bool removeEmptyFolder(const char* name, const wchar_t* nameW) {
    char buffer[kSystemNameSize];
    return rmdir(systemName(name, nameW, buffer, sizeof buffer)) == 0;
}

bool replaceFile(const char* from, const wchar_t* fromW, const char* to, const wchar_t* toW) {
    // Wide names are used only when both are given, so both names are converted the same way.
    const bool wide = fromW != nullptr && *fromW != 0 && toW != nullptr && *toW != 0;
    char fromBuffer[kSystemNameSize];
    char toBuffer[kSystemNameSize];
    // rename replaces an existing target.
    return std::rename(systemName(from, wide ? fromW : nullptr, fromBuffer, sizeof fromBuffer),
                       systemName(to, wide ? toW : nullptr, toBuffer, sizeof toBuffer)) == 0;
}

// With a current directory of /home/u, "a/./b/../c/" becomes "/home/u/a/c/".
void makeFullPath(const char* source, char* destination) {
    // Lexical, as the system call on Windows: "." and ".." are folded without
    // asking whether the components exist.
    auto keepSource = [&] {
        if (destination != source) boundedCopy(destination, 1024, source);
    };
    char joined[2048];
    char current[1024];
    // An absolute source is used as it is, and a relative one is put after the current directory
    // and a '/'. If getcwd fails or the join would overflow, the source is copied unchanged.
    const bool joinedOk = source[0] == '/' ? boundedCopy(joined, sizeof joined, source)
                                           : getcwd(current, sizeof current) != nullptr &&
                                                 boundedCopy(joined, sizeof joined, current, "/") &&
                                                 std::strlen(joined) + std::strlen(source) < sizeof joined;
    if (!joinedOk) return keepSource();
    if (source[0] != '/') std::strcat(joined, source);
    char result[2048];
    size_t length = 0;
    const char* p = joined;
    while (*p != 0) {
        while (*p == '/') p++;
        const char* end = p;
        while (*end != 0 && *end != '/') end++;
        const size_t part = static_cast<size_t>(end - p);
        // Empty components (from repeated slashes) and "." are dropped.
        if (part == 0 || (part == 1 && p[0] == '.')) {
        } else if (part == 2 && p[0] == '.' && p[1] == '.') {
            while (length > 0 && result[length - 1] != '/') length--;
            if (length > 0) length--;
        } else {
            result[length++] = '/';
            std::memcpy(result + length, p, part);
            length += part;
        }
        p = end;
    }
    if (length == 0) result[length++] = '/';
    // A trailing separator says "folder"; keep it.
    const size_t sourceLength = std::strlen(source);
    if (sourceLength > 0 && source[sourceLength - 1] == '/' && result[length - 1] != '/') result[length++] = '/';
    result[length] = 0;
    // A result of 1024 bytes or more does not fit the destination, so the source is kept instead.
    if (length >= 1024) return keepSource();
    std::memcpy(destination, result, length + 1);
}

// A fixed answer; no system is asked.
int ntMajorVersion() { return 10; }
