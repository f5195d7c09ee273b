#pragma once
// NTFS extras of a file for the writer: its security descriptor ("ACL"
// block) and its alternate data streams (one "STM" block each), added right
// after the file's own entry so that extraction applies them to it. On
// Windows they come from the file itself; elsewhere callers (tests) give them.
#include <string>
#include <vector>

class ArchiveWriter;

struct NtfsStream {
    std::u16string name;  // without the leading ':', e.g. u"Zone"
    std::vector<uint8_t> data;
};

struct NtfsExtras {
    std::vector<uint8_t> security;  // self-relative descriptor; empty: none
    std::vector<NtfsStream> streams;
    bool empty() const { return security.empty() && streams.empty(); }
};

// The stored form of a stream name: ':' and the name, UTF-16 little-endian.
std::vector<uint8_t> storedStreamBytes(const std::u16string& name);

// Adds the blocks. False, with nothing more added, at a descriptor or a stream
// name that extraction would refuse, or when the writer fails.
bool addNtfsExtras(ArchiveWriter& writer, const NtfsExtras& extras);

// What the system keeps for the file at path (Windows; nothing elsewhere).
// A part that cannot be read is left out.
void readNtfsExtras(const char* path, bool security, bool streams, NtfsExtras& extras);
