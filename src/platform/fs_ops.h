#pragma once
// File system operations: folder searches, folder creation, times, attributes,
// existence, deletion and full paths. Every name comes as a narrow name and an
// optional wide twin; the wide call is used when isNtSystem() and the wide
// name is not empty. Nothing here reports messages; callers decide.
#include <cstdint>

#include "platform/time_value.h"

// System attribute bits (the Windows values; POSIX maps read-only and folder).
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrFolder = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrReparsePoint = 0x400;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

struct FoundEntry {
    char name[1024];         // the search pattern with its name part replaced
    wchar_t wideName[1024];  // the same, empty when it is plain ASCII
    uint64_t size = 0;
    uint32_t attributes = 0;
    uint32_t unixMode = 0;  // the whole mode (of a link's target) where the system has one, else 0
    uint32_t dosTime = 0;
    bool isFolder = false;
    TimeValue modificationTime, creationTime, accessTime;
    char shortName[64];  // the 8.3 alias where the system has one, else empty
    uint64_t rawCreation = 0, rawAccess = 0, rawWrite = 0;  // system file times
};

class FileFinder {
public:
    FileFinder();
    ~FileFinder();
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // Sets the pattern; the wide mask is maskW when given and non-empty, else
    // the wide conversion of mask. A new mask starts a new search.
    void setMask(const char* mask, const wchar_t* maskW = nullptr);
    // The next entry, never "." or "..". False when the mask is empty, the
    // search cannot start or no entry is left.
    bool next(FoundEntry& entry);

private:
    void closeSearch();
    char mask[1024];
    wchar_t maskW[1024];
    bool firstCall = true;
    void* search = nullptr;  // backend search state, nullptr when none
};

// One lookup of a path without wildcards (false at once with '*' or '?').
bool findOne(const char* mask, const wchar_t* maskW, FoundEntry& entry);

// Results of createOneFolder.
enum FolderResult : int { FolderCreated = 0, FolderFailed = 1, FolderBadPath = 2 };
FolderResult createOneFolder(const char* name, const wchar_t* nameW, uint32_t attributes);
// Creates every missing folder along the path, splitting at native separators;
// the last component too unless skipLast. Failures are ignored.
void createFolderPath(const char* path, const wchar_t* pathW, bool skipLast);
// Sets those times that are given and set; a read-only folder stays read-only.
void setFolderTimes(const char* name, const wchar_t* nameW, const TimeValue* modification,
                    const TimeValue* creation, const TimeValue* access);

bool pathExists(const char* name, const wchar_t* nameW);
// kInvalidAttributes when the path does not exist.
uint32_t getAttributes(const char* name, const wchar_t* nameW);
bool setAttributes(const char* name, const wchar_t* nameW, uint32_t attributes);
inline bool clearAttributes(const char* name, const wchar_t* nameW) { return setAttributes(name, nameW, 0); }
inline bool isFolderAttributes(uint32_t attributes) {
    return attributes != kInvalidAttributes && (attributes & kAttrFolder) != 0;
}
bool removeFile(const char* name, const wchar_t* nameW);
// Removes a folder only when it is empty; a link is not removed.
bool removeEmptyFolder(const char* name, const wchar_t* nameW);
// Unix modes, for archives made on and extracted to Unix-like systems.
// readUnixMode gives the whole mode (file type and permission bits) where the
// system has one, false elsewhere. setUnixMode applies the permission bits
// 0777 only (set-id and sticky bits are never restored); on Windows a file
// whose owner may not write it becomes read-only and nothing else changes.
bool readUnixMode(const char* name, const wchar_t* nameW, uint32_t& mode);
bool setUnixMode(const char* name, const wchar_t* nameW, uint32_t mode);
// Moves a file over another in the same folder, replacing it in one step where
// the system allows. The wide pair is used only when both wide names exist.
bool replaceFile(const char* from, const wchar_t* fromW, const char* to, const wchar_t* toW);
// The absolute form of source into destination (1024 bytes); the source
// unchanged when the system cannot give it. The buffers may be the same.
void makeFullPath(const char* source, char* destination);

// Major version of an NT-family system, 0 otherwise. The POSIX backend reports
// 10 so that the wide-name paths are taken there exactly as on current Windows.
int ntMajorVersion();
inline bool isNtSystem() { return ntMajorVersion() != 0; }
