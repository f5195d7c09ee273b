/*
 * Turns a file's security descriptor and alternate data streams into service entries for the
 * archive writer, and on Windows gathers them from the file system. readNtfsExtras fills an
 * NtfsExtras from a path. addNtfsExtras checks each part, then adds one "STM" entry per stream
 * followed by one "ACL" entry. Stream names are stored as ':' plus the UTF-16LE name and are
 * checked before each stream is added.
 */
#include "pack/ntfs_extras.h"

#include "archive/block_format.h"
#include "archive/security_descriptor.h"
#include "archive/stream_name.h"
#include "pack/archive_writer.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/ntfs_source.h"

namespace {

// The entry only points at data, so the vector must stay alive while the writer uses the entry.
WriterEntry serviceEntry(const char* service, const std::vector<uint8_t>& data) {
    WriterEntry entry;
    entry.name = service;
    entry.service = true;
    entry.attributes = 0;
    entry.nameForm = NameForm::Oem;
    entry.data = data.data();
    entry.size = data.size();
    entry.storeWhole = true;  // a service block is read from one volume
    return entry;
}

bool acceptedName(const std::vector<uint8_t>& stored) {
    // Decodes the little-endian pairs into wide units and a terminating zero; an odd trailing byte
    // is dropped. Example: ':',0,'Z',0 gives ':' 'Z' 0 and a length of 2.
    std::vector<wchar_t> units(stored.size() / 2 + 1);
    for (size_t i = 0; i + 1 < units.size(); i++) units[i] = wchar_t(stored[2 * i] | stored[2 * i + 1] << 8);
    std::vector<wchar_t> suffix(units.size() + 1);
    return safeStreamSuffix(units.data(), units.size() - 1, suffix.data(), suffix.size());
}

// A stream's contents through its "file:name" path.
bool readStream(const char* path, const std::wstring& name, std::vector<uint8_t>& data) {
    wchar_t full[kNameCapacity];
    // The +2 accounts for the ':' and the terminating NUL. A path that does not convert or does
    // not fit fails the read.
    if (!toWide(path, full, kNameCapacity) || wideLength(full) + name.size() + 2 > kNameCapacity) return false;
    wideAppend(full, L":");
    wideAppend(full, name.c_str());
    File file;
    if (!file.open(nullptr, full)) return false;
    file.reportErrors = false;
    uint8_t buffer[0x10000];
    for (;;) {
        const int64_t got = file.read(buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        // Bytes are appended as they arrive, so a later failed read leaves partial data behind.
        // The caller discards the stream in that case.
        data.insert(data.end(), buffer, buffer + got);
    }
}

}  // namespace

std::vector<uint8_t> storedStreamBytes(const std::u16string& name) {
    // ':' followed by 0 is the colon in UTF-16LE. Example: u"Zone" gives
    // ':',0,'Z',0,'o',0,'n',0,'e',0.
    std::vector<uint8_t> bytes{':', 0};
    for (char16_t unit : name) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}

// Streams first: a descriptor applied before them could deny the writing of them.
bool addNtfsExtras(ArchiveWriter& writer, const NtfsExtras& extras) {
    // An invalid descriptor is rejected before any entry is added.
    if (!extras.security.empty() && !isValidSecurityDescriptor(extras.security.data(), extras.security.size()))
        return false;
    for (const NtfsStream& stream : extras.streams) {
        WriterEntry entry = serviceEntry("STM", stream.data);
        entry.serviceData = storedStreamBytes(stream.name);
        // A refused name or a failed add stops at this stream, and the streams before it stay
        // added.
        if (!acceptedName(entry.serviceData) || !writer.add(entry)) return false;
    }
    return extras.security.empty() || writer.add(serviceEntry("ACL", extras.security));
}

void readNtfsExtras(const char* path, bool security, bool streams, NtfsExtras& extras) {
    if (security) {
        GrowArray<uint8_t> descriptor;
        // The descriptor is kept only when it was read and is valid; otherwise extras.security is
        // left as it was.
        if (readFileSecurity(path, descriptor) && isValidSecurityDescriptor(descriptor.data(), descriptor.size()))
            extras.security.assign(descriptor.data(), descriptor.data() + descriptor.size());
    }
    if (!streams) return;
    std::vector<std::wstring> names;
    // The lambda captures nothing, so it converts to a plain function pointer. The names are
    // gathered first and each stream is then read on its own.
    listFileStreams(
        path, [](void* context, const wchar_t* name) { static_cast<std::vector<std::wstring>*>(context)->push_back(name); },
        &names);
    for (const std::wstring& name : names) {
        NtfsStream stream;
        // Each wchar_t unit is narrowed to one char16_t.
        for (wchar_t unit : name) stream.name.push_back(char16_t(unit));
        // A stream that cannot be read is left out, and the others are still kept.
        if (readStream(path, name, stream.data)) extras.streams.push_back(std::move(stream));
    }
}
