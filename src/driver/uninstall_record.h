#pragma once
// The uninstall record: what one or more installs of an application created
// in its destination, kept beside the uninstaller. It is a line-based UTF-8
// text file, tab-separated: an administrator can read it, a script can
// check it, and the reader refuses anything it does not fully understand.
//
//   ZorvexSFX-uninstall 1
//   id<TAB>Zorvex.Demo            the identity (name, version, publisher, url, icon)
//   root<TAB>C:\Program Files\Demo the destination; every path below is relative to it
//   scope<TAB>user                 the entry's place: user (HKCU) or machine (HKLM)
//   saved<TAB>C%%Program Files%Demo the remembered-path value, when one was written
//   folder<TAB>bin                 a folder the installs created
//   file<TAB>5120<TAB>1a2b3c4d<TAB>bin\demo.exe   size and CRC-32 of an extracted file
//   link<TAB>P<TAB>Demo\Demo.lnk   a shortcut, relative to its special folder
//   end<TAB>9                      the number of lines before it: a cut record is seen
//
// The record is outside input when the uninstaller reads it: a path that is
// absolute, climbs with "..", names a device, carries a stream or a wildcard
// is refused with the whole record, which then removes nothing.
#include <cstddef>
#include <cstdint>

#include "core/grow_array.h"
#include "script/app_identity.h"

// The uninstaller and its record, in the destination.
constexpr const char kUninstallerName[] = "uninstall.exe";
constexpr const char kRecordName[] = "uninstall.rec";
// A record larger than this is refused unread.
constexpr int64_t kMaxRecordSize = 64 << 20;

enum class RecordKind : uint8_t { File, Folder, Link };

struct RecordItem {
    RecordKind kind;
    char place;  // a link's special folder: P, S, T or D
    uint64_t size;
    uint32_t crc;
    uint32_t path;  // offset of the UTF-8 path in the record's text pool
};

class UninstallRecord {
public:
    // Texts in UTF-8; paths relative to root, with '\' between names.
    AppIdentity app;
    char root[1024] = {};
    bool machine = false;
    char savedValue[1024] = {};

    // Adding a path that is there already replaces its size and CRC.
    void addFile(const char* path, uint64_t size, uint32_t crc);
    void addFolder(const char* path);
    void addLink(char place, const char* path);
    // The older record's items that this one lacks join it, so that one
    // uninstall removes what both installs created.
    void mergeOlder(const UninstallRecord& older);

    size_t count() const { return items.size(); }
    const RecordItem& item(size_t i) const { return items[i]; }
    const char* path(const RecordItem& item) const { return pool.data() + item.path; }
    bool empty() const { return items.empty(); }

    // The record as text (UTF-8 lines ending in LF).
    void write(GrowArray<char>& text) const;

private:
    void add(RecordKind kind, char place, const char* path, uint64_t size, uint32_t crc);
    long find(RecordKind kind, char place, const char* path) const;
    void rehash();

    GrowArray<RecordItem> items;
    GrowArray<char> pool;
    GrowArray<uint32_t> slots;  // open addressing: item index + 1, 0 empty
};

// Why a record is refused: the line (1-based, 0 for the whole record) and
// the reason in words.
struct RecordProblem {
    int line = 0;
    const char* why = "";
};
// Reads a record's text; false with the problem when anything in it is
// not understood or not safe.
bool parseRecord(const char* text, size_t size, UninstallRecord& record, RecordProblem& problem);

// A path the record may hold: relative, below its root, each name a plain
// file name (no "." or "..", no device name, no stream, no wildcard, no
// control character, no trailing dot or blank).
bool isSafeRecordPath(const char* path);
// An absolute path with no "." or ".." names (a drive or share on Windows,
// "/" on other systems).
bool isSafeRecordRoot(const char* path);
