// The container writer. Headers are built as byte vectors with their check
// computed last. An entry held whole is coded, encrypted and split over
// volumes in memory, its headers written once; a streamed one goes out a
// piece at a time behind placeholder headers patched at its end. Both share
// the rules for the solid flag, the key, the cipher padding, the large-size
// fields and the room left in a volume.
#include "pack/archive_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "archive/block_format.h"
#include "crypt/aes.h"
#include "crypt/key_cache.h"
#include "core/crc32.h"
#include "core/error_accounting.h"
#include "pack/packed_source.h"
#include "platform/charset.h"

namespace {

void put1(std::vector<uint8_t>& out, unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
void put2(std::vector<uint8_t>& out, unsigned v) {
    put1(out, v);
    put1(out, v >> 8);
}
void put4(std::vector<uint8_t>& out, uint32_t v) {
    put2(out, v & 0xFFFF);
    put2(out, v >> 16);
}

// Fills in headerSize (unless overridden) and the check over bytes 2..checkEnd.
void sealHeader(std::vector<uint8_t>& header, size_t checkEnd, std::optional<uint16_t> sizeOverride, bool corrupt) {
    const unsigned size = sizeOverride ? *sizeOverride : static_cast<unsigned>(header.size());
    header[5] = static_cast<uint8_t>(size);
    header[6] = static_cast<uint8_t>(size >> 8);
    uint16_t check = static_cast<uint16_t>(crc32Of(header.data() + 2, checkEnd - 2));
    if (corrupt) check ^= 0x5A5A;
    header[0] = static_cast<uint8_t>(check);
    header[1] = static_cast<uint8_t>(check >> 8);
}

void randomBytes(uint8_t* out, size_t size) {
    static std::random_device device;
    for (size_t i = 0; i < size; i++) out[i] = static_cast<uint8_t>(device());
}

// Encrypted data and encrypted headers are padded with zeros to whole cipher blocks.
constexpr size_t kCipherBlock = 16;
size_t cipherPadded(size_t size) { return (size + kCipherBlock - 1) / kCipherBlock * kCipherBlock; }

// The bytes a header of the given size takes on disk: with encrypted headers
// its salt and the padded header.
size_t storedHeaderSize(size_t size, bool encrypted) { return encrypted ? kSaltSize + cipherPadded(size) : size; }

// A fresh salt per entry and the key from it. The unpack version the key
// depends on is known from the entry's first packed bytes on.
bool setUpEntryKey(const std::string& password, uint8_t unpackVersion, uint8_t* salt, AesEncryptor& encryptor) {
    randomBytes(salt, kSaltSize);
    return setupEncryptionKey(encryptor, password.c_str(), salt, unpackVersion >= 36);
}

// File entries, as opposed to folders and service blocks, make up solid runs.
bool holdsFileData(const WriterEntry& entry) { return !entry.service && !entry.isDirectory; }

// The stored forms of a name: the name field bytes and whether it carries a
// Unicode part (flag 0x0200).
struct StoredName {
    std::vector<uint8_t> field;
    bool unicode = false;
};

StoredName storeName(const WriterEntry& entry) {
    StoredName stored;
    if (!entry.rawName.empty()) {
        stored.field = entry.rawName;
        stored.unicode = (entry.extraFlags & FileUnicodeName) != 0;
        return stored;
    }
    std::string name = entry.name;
    for (char& c : name)
        if (c == '/') c = '\\';
    if (entry.service) {
        stored.field.assign(name.begin(), name.end());
        return stored;
    }
    wchar_t wide[kNameCapacity];
    utf8ToWide(name.c_str(), wide, kNameCapacity);
    std::vector<uint16_t> units;
    for (const wchar_t* p = wide; *p != 0; p++) units.push_back(static_cast<uint16_t>(*p));

    char narrow[4 * kNameCapacity];
    char oem[4 * kNameCapacity];
    toNarrow(wide, narrow, sizeof narrow);
    ansiToOem(narrow, oem, sizeof oem);
    std::vector<uint8_t> oemBytes(oem, oem + std::strlen(oem));

    NameForm form = entry.nameForm;
    if (form == NameForm::Auto) {
        char back[4 * kNameCapacity];
        wchar_t backWide[kNameCapacity];
        oemToAnsi(oem, back, sizeof back);
        const bool same = toWide(back, backWide, kNameCapacity) && wideCompare(backWide, wide) == 0;
        form = same ? NameForm::Oem : NameForm::Encoded;
    }
    switch (form) {
    case NameForm::Utf8:
        stored.field.assign(name.begin(), name.end());
        stored.unicode = true;
        break;
    case NameForm::Encoded: {
        stored.field = oemBytes;
        stored.field.push_back(0);
        const std::vector<uint8_t> encoded = encodeUnicodeName(oemBytes, units);
        stored.field.insert(stored.field.end(), encoded.begin(), encoded.end());
        stored.unicode = true;
        break;
    }
    default:
        stored.field = oemBytes;
        break;
    }
    return stored;
}

}  // namespace

struct ArchiveWriter::State {
    AesEncryptor headerEncryptor;
    uint8_t headerSalt[kSaltSize] = {};
};

ArchiveWriter::ArchiveWriter(VolumeSink& sink, ArchiveWriterOptions options)
    : sink(sink), options(std::move(options)), state(new State) {
    // Randomness only where a password asks for it: without one, the same
    // entries give the same bytes.
    if (this->options.encryptHeaders) randomBytes(state->headerSalt, kSaltSize);
}

ArchiveWriter::~ArchiveWriter() { delete state; }

bool ArchiveWriter::writeBytes(const void* data, size_t size) {
    volumeWritten += size;
    return sink.write(data, size);
}

// Headers after the main header are stored as salt + CBC-encrypted header
// padded with zeros to 16 bytes when headers are encrypted.
bool ArchiveWriter::writeHeader(const std::vector<uint8_t>& header) {
    const std::vector<uint8_t> sealed = sealedHeader(header);
    return !sealed.empty() && writeBytes(sealed.data(), sealed.size());
}

bool ArchiveWriter::writeMainHeader() {
    static const uint8_t marker[kMarkerSize] = {0x55, 0x6C, 0x6B, 0x21, 0x1A, 0x07, 0x00};
    if (!writeBytes(marker, kMarkerSize)) return false;
    uint16_t flags = options.mainExtraFlags;
    if (options.volumeSize > 0) {
        flags |= MainVolume;
        if (!options.oldNumbering) flags |= MainNewNumbering;
    }
    if (options.solid) flags |= MainSolid;
    if (options.encryptHeaders) flags |= MainEncryptedHeaders;
    if (options.encryptionVersion != 0) flags |= MainEncryptionVersion;
    std::vector<uint8_t> header;
    put2(header, 0);
    put1(header, BlockMain);
    put2(header, flags);
    put2(header, 0);
    put2(header, 0);  // reservedWord
    put4(header, 0);  // reservedLong
    if (flags & MainEncryptionVersion) put1(header, options.encryptionVersion);
    header.insert(header.end(), options.mainHeaderTail.begin(), options.mainHeaderTail.end());
    sealHeader(header, (flags & MainOldComment) ? kMainHeaderSize : header.size(), std::nullopt,
               options.corruptMainCheck);
    return writeBytes(header.data(), header.size());
}

bool ArchiveWriter::begin() {
    volumeIndex = 0;
    volumeWritten = 0;
    if (!sink.openVolume(0)) return false;
    if (!options.prefix.empty() && !writeBytes(options.prefix.data(), options.prefix.size())) return false;
    if (!writeMainHeader()) return false;
    if (!options.comment.empty()) {
        WriterEntry comment;
        comment.service = true;
        comment.name = "CMT";
        comment.attributes = options.commentUtf16 ? 1 : 0;
        comment.hostSystem = 2;
        comment.data = options.comment.data();
        comment.size = options.comment.size();
        comment.storeWhole = true;
        const uint32_t crc = crc32Of(comment.data, comment.size);
        if (!addEntry(comment, comment.data, comment.size, MethodStored, 29, 0, crc)) return false;
    }
    return true;
}

namespace {
// Room kept at the end of every volume for its end block.
constexpr size_t kEndReserve = 32 + 16;
}  // namespace

bool ArchiveWriter::writeEnd(bool continues) {
    std::vector<uint8_t> header;
    uint16_t flags = options.endExtraFlags;
    if (continues) flags |= EndNextVolume;
    if (options.volumeSize > 0) flags |= EndVolumeNumber;
    put2(header, 0);
    put1(header, BlockEnd);
    put2(header, flags);
    put2(header, 0);
    if (flags & EndDataCrc) put4(header, options.endDataCrc);
    if (flags & EndVolumeNumber) put2(header, options.volumeSize > 0 ? volumeIndex : options.endVolumeNumber);
    sealHeader(header, header.size(), std::nullopt, false);
    return writeHeader(header);
}

bool ArchiveWriter::nextVolume() {
    if (!writeEnd(true) || !sink.closeVolume()) return false;
    volumeIndex++;
    volumeWritten = 0;
    return sink.openVolume(volumeIndex) && writeMainHeader();
}

bool ArchiveWriter::add(const WriterEntry& entry) {
    if (entry.isDirectory && !entry.service) return addEntry(entry, nullptr, 0, MethodStored, 20, FileDirectory, 0);

    StoreCompressor store;
    EntryCompressor& compressor = options.compressor != nullptr && !entry.service ? *options.compressor : store;
    GrowArray<uint8_t> packed;
    const PackedResult coded = codeWholeEntry(compressor, entry.data, entry.size, solidContinues() && !entry.service,
                                              !options.solid, packed);
    return addEntry(entry, packed.data(), packed.size(), coded.method, coded.unpackVersion, coded.dictionaryFlags,
                    coded.dataCrc);
}

namespace {

// What every part header of one entry shares, worked out once: the stored
// name, the flags, the times and the salt.
struct HeaderPlan {
    const WriterEntry& entry;
    StoredName name;
    uint16_t flags = 0;  // before the entry's overrides and the split flags
    std::vector<uint8_t> extendedTime;
    uint32_t attributes = 0;
    uint8_t method = MethodStored;
    uint8_t unpackVersion = 29;
    uint8_t salt[kSaltSize] = {};
    uint64_t unpackedSize = 0;

    // flags: the dictionary and solid bits; encryption adds its own.
    HeaderPlan(const WriterEntry& entry, uint16_t baseFlags, bool large) : entry(entry), name(storeName(entry)) {
        flags = baseFlags;
        if (name.unicode) flags |= FileUnicodeName;
        if (large) flags |= FileLargeSizes;
        const TimeValue times[4] = {entry.mtime, entry.ctime, entry.atime, entry.archivingTime};
        if (entry.precision.any()) extendedTime = encodeExtendedTime(times, entry.precision);
        if (!extendedTime.empty()) flags |= FileExtendedTime;
        attributes = entry.attributes;
        if (entry.isDirectory && !entry.service && entry.hostSystem < 3) attributes |= 0x10;
    }

    // The header of one part: packed bytes of this part and its split flags.
    std::vector<uint8_t> build(uint64_t partSize, uint16_t splitFlags, uint32_t crc) const {
        std::vector<uint8_t> header;
        const uint16_t partFlags = static_cast<uint16_t>(((flags | entry.extraFlags) & ~entry.clearFlags) | splitFlags);
        put2(header, 0);
        put1(header, entry.service ? BlockService : BlockFile);
        put2(header, partFlags);
        put2(header, 0);
        put4(header, static_cast<uint32_t>(partSize));
        put4(header, entry.unpackedLowOverride ? *entry.unpackedLowOverride : static_cast<uint32_t>(unpackedSize));
        put1(header, entry.hostSystem);
        put4(header, entry.dataCrcOverride ? *entry.dataCrcOverride : crc);
        put4(header, entry.mtime.isSet() ? entry.mtime.toDosTime() : 0);
        put1(header, entry.unpackVersionOverride ? *entry.unpackVersionOverride : unpackVersion);
        put1(header, entry.methodOverride ? *entry.methodOverride : method);
        put2(header, entry.nameLengthOverride ? *entry.nameLengthOverride : static_cast<unsigned>(name.field.size()));
        put4(header, attributes);
        if (partFlags & FileLargeSizes) {
            put4(header, static_cast<uint32_t>(partSize >> 32));
            put4(header, static_cast<uint32_t>(unpackedSize >> 32));
        }
        header.insert(header.end(), name.field.begin(), name.field.end());
        if (entry.service) header.insert(header.end(), entry.serviceData.begin(), entry.serviceData.end());
        if (partFlags & FileSalt) header.insert(header.end(), salt, salt + kSaltSize);
        header.insert(header.end(), extendedTime.begin(), extendedTime.end());
        const size_t fieldsEnd = header.size();
        header.insert(header.end(), entry.headerTail.begin(), entry.headerTail.end());
        sealHeader(header, (partFlags & FileOldComment) ? fieldsEnd : header.size(), entry.headerSizeOverride,
                   entry.corruptCheck);
        return header;
    }

    // Its parts' headers are all this size.
    size_t onDisk(bool encryptedHeaders) const { return storedHeaderSize(build(0, 0, 0).size(), encryptedHeaders); }
};

// Service data is encrypted with the entries (a stream's contents are as
// private as the file's), except the comment, which the module reads
// before any password is known.
bool encrypts(const ArchiveWriterOptions& options, const WriterEntry& entry) {
    const bool isFolder = entry.isDirectory && !entry.service;
    const bool clearService = entry.service && entry.name == "CMT";
    return !options.password.empty() && !isFolder && !clearService;
}

}  // namespace

bool largeSizesNeeded(uint64_t unpackedSize, uint64_t packedSize) {
    return unpackedSize >= 0xFFFFFFFFu || packedSize > 0xFFFFFFFFu;
}

bool largeSizesExpected(uint64_t expectedSize) { return expectedSize >= 0xF0000000u; }

uint16_t ArchiveWriter::solidFlag(const WriterEntry& entry) const {
    return holdsFileData(entry) && solidContinues() ? FileSolid : 0;
}

void ArchiveWriter::entryWritten(const WriterEntry& entry) {
    if (holdsFileData(entry)) firstFileWritten = true;
}

// The volume limit, with room kept for the end block: whether the volume
// being written takes a header and that much data after it, and how much
// data it takes after the header. Without volumes there is no limit.
bool ArchiveWriter::volumeTakes(size_t headerOnDisk, uint64_t dataSize) const {
    return options.volumeSize == 0 || volumeWritten + headerOnDisk + kEndReserve + dataSize <= options.volumeSize;
}

uint64_t ArchiveWriter::volumeRoom(size_t headerOnDisk) const {
    if (options.volumeSize == 0) return UINT64_MAX;
    const uint64_t used = volumeWritten + headerOnDisk + kEndReserve;
    return used < options.volumeSize ? options.volumeSize - used : 0;
}

bool ArchiveWriter::addEntry(const WriterEntry& entry, const uint8_t* packedData, size_t packedSize, uint8_t method,
                             uint8_t unpackVersion, uint16_t dictionaryFlags, uint32_t dataCrc) {
    const uint64_t unpackedSize = entry.size;
    const bool encrypt = encrypts(options, entry);
    const size_t storedSize = encrypt ? cipherPadded(packedSize) : packedSize;
    const bool large = entry.largeSizes || largeSizesNeeded(unpackedSize, storedSize);
    HeaderPlan plan(entry, static_cast<uint16_t>(dictionaryFlags | solidFlag(entry)), large);
    plan.method = method;
    plan.unpackVersion = unpackVersion;
    plan.unpackedSize = unpackedSize;
    std::vector<uint8_t> encrypted;
    if (encrypt) {
        AesEncryptor encryptor;
        if (!setUpEntryKey(options.password, unpackVersion, plan.salt, encryptor)) return false;
        encrypted.assign(packedData, packedData + packedSize);
        encrypted.resize(storedSize, 0);
        encryptor.encryptInPlace(encrypted.data(), static_cast<int64_t>(encrypted.size()));
        packedData = encrypted.data();
        packedSize = encrypted.size();
        plan.flags |= FileEncrypted | FileSalt;
    }

    const size_t headerOnDisk = plan.onDisk(options.encryptHeaders);
    uint64_t offset = 0;
    uint16_t splitBefore = 0;
    for (;;) {
        const uint64_t left = packedSize - offset;
        uint64_t part = left;
        uint16_t splitAfter = 0;
        if (!volumeTakes(headerOnDisk, left)) {
            const uint64_t room = volumeRoom(headerOnDisk);
            if (entry.storeWhole || room == 0) {
                if (!freshVolume()) {
                    if (!nextVolume()) return false;
                    continue;
                }
                // Not even an empty volume takes this header and some data.
                if (room == 0 && left > 0) return false;
            } else {
                part = room;
                splitAfter = FileSplitAfter;
            }
        }
        const uint32_t crc = splitAfter ? crc32Of(packedData + offset, static_cast<size_t>(part)) : dataCrc;
        if (!writeHeader(plan.build(part, static_cast<uint16_t>(splitBefore | splitAfter), crc))) return false;
        if (part > 0 && !writeBytes(packedData + offset, static_cast<size_t>(part))) return false;
        offset += part;
        if (!splitAfter) break;
        if (!nextVolume()) return false;
        splitBefore = FileSplitBefore;
    }
    entryWritten(entry);
    return true;
}

bool ArchiveWriter::freshVolume() const {
    return volumeWritten <= options.prefix.size() + kMarkerSize + kMainHeaderSize + 1;
}

// The bytes a header takes on disk, encrypted when headers are.
std::vector<uint8_t> ArchiveWriter::sealedHeader(const std::vector<uint8_t>& header) {
    if (!options.encryptHeaders) return header;
    std::vector<uint8_t> sealed(state->headerSalt, state->headerSalt + kSaltSize);
    sealed.insert(sealed.end(), header.begin(), header.end());
    sealed.resize(kSaltSize + cipherPadded(header.size()), 0);
    if (!setupEncryptionKey(state->headerEncryptor, options.password.c_str(), state->headerSalt,
                            options.encryptionVersion >= 36))
        return {};
    state->headerEncryptor.encryptInPlace(sealed.data() + kSaltSize, static_cast<int64_t>(sealed.size() - kSaltSize));
    return sealed;
}

// A streamed entry: every part header goes out as a placeholder of its final
// size and is written again once its part, and for the unpacked size and the
// data CRC the whole entry, is known.
struct ArchiveWriter::StreamedEntry {
    struct Part {
        unsigned volume;
        uint64_t offset;  // of the header in its volume
        uint64_t size = 0;
        uint32_t crc = 0xFFFFFFFFu;  // running CRC of the part's packed bytes
    };
    HeaderPlan plan;
    std::vector<Part> parts;
    size_t headerOnDisk = 0;
    bool encrypt = false;
    AesEncryptor encryptor;
    uint8_t pending[kCipherBlock] = {};  // packed bytes waiting for a whole cipher block
    size_t pendingSize = 0;
    uint64_t packedBefore = 0;  // packed bytes before encryption

    StreamedEntry(const WriterEntry& entry, uint16_t flags, bool large) : plan(entry, flags, large) {}
};

bool ArchiveWriter::startPart(StreamedEntry& streamed, uint16_t splitBefore) {
    if (!volumeTakes(streamed.headerOnDisk, 1)) {
        // Not even an empty volume takes this header and some data.
        if (freshVolume()) return false;
        if (!nextVolume()) return false;
    }
    streamed.parts.push_back({volumeIndex, volumeWritten});
    return writeHeader(streamed.plan.build(0, splitBefore, 0));
}

bool ArchiveWriter::patchPart(StreamedEntry& streamed, size_t index, uint32_t dataCrc) {
    const StreamedEntry::Part& part = streamed.parts[index];
    uint16_t split = 0;
    if (index > 0) split |= FileSplitBefore;
    if (index + 1 < streamed.parts.size()) split |= FileSplitAfter;
    const uint32_t crc = (split & FileSplitAfter) ? ~part.crc : dataCrc;
    const std::vector<uint8_t> sealed = sealedHeader(streamed.plan.build(part.size, split, crc));
    return !sealed.empty() && sink.patch(part.volume, part.offset, sealed.data(), sealed.size());
}

// Packed bytes of a streamed entry, after encryption: into the current part
// while its volume has room, then on in a new part in the next volume.
bool ArchiveWriter::writePartData(StreamedEntry& streamed, const uint8_t* data, size_t size) {
    while (size > 0) {
        const uint64_t room = volumeRoom(0);
        if (room == 0) {
            if (!nextVolume() || !startPart(streamed, FileSplitBefore)) return false;
            continue;
        }
        const size_t n = room < size ? static_cast<size_t>(room) : size;
        StreamedEntry::Part& part = streamed.parts.back();
        part.crc = crc32Update(part.crc, data, n);
        part.size += n;
        if (!writeBytes(data, n)) return false;
        data += n;
        size -= n;
    }
    return true;
}

bool ArchiveWriter::writePacked(StreamedEntry& streamed, const uint8_t* data, size_t size) {
    streamed.packedBefore += size;
    if (!streamed.encrypt) return writePartData(streamed, data, size);
    uint8_t buffer[64 * 1024];
    while (size > 0) {
        // Whole cipher blocks only; the rest waits for more bytes or the end.
        size_t n = streamed.pendingSize;
        std::memcpy(buffer, streamed.pending, n);
        const size_t take = std::min(size, sizeof buffer - n);
        std::memcpy(buffer + n, data, take);
        n += take;
        data += take;
        size -= take;
        const size_t whole = n / kCipherBlock * kCipherBlock;
        streamed.pendingSize = n - whole;
        std::memcpy(streamed.pending, buffer + whole, streamed.pendingSize);
        streamed.encryptor.encryptInPlace(buffer, static_cast<int64_t>(whole));
        if (!writePartData(streamed, buffer, whole)) return false;
    }
    return true;
}

// The last cipher block, padded.
bool ArchiveWriter::finishPacked(StreamedEntry& streamed) {
    if (streamed.pendingSize == 0) return true;
    uint8_t block[kCipherBlock] = {};
    std::memcpy(block, streamed.pending, streamed.pendingSize);
    const size_t padded = cipherPadded(streamed.pendingSize);
    streamed.encryptor.encryptInPlace(block, static_cast<int64_t>(padded));
    streamed.pendingSize = 0;
    return writePartData(streamed, block, padded);
}

bool ArchiveWriter::addStream(const WriterEntry& entry, uint64_t expectedSize, PackedSource& source) {
    const bool isFolder = entry.isDirectory && !entry.service;
    if (isFolder) return add(entry);
    const unsigned startVolume = volumeIndex;
    const uint64_t startOffset = volumeWritten;
    for (bool restarted = false;; restarted = true) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        bool last = false;
        source.next(data, size, last);
        const PackedResult* result = &source.result();
        if (last) {
            // The whole entry came in one piece: the writer's usual path.
            WriterEntry whole = entry;
            whole.size = static_cast<size_t>(result->unpackedSize);
            return addEntry(whole, data, size, result->method, result->unpackVersion, result->dictionaryFlags,
                            result->dataCrc);
        }

        // The headers go out before the sizes are known: the size found decides.
        const bool large = entry.largeSizes || largeSizesExpected(expectedSize);
        StreamedEntry streamed(entry, solidFlag(entry), large);
        if (encrypts(options, entry)) {
            if (!setUpEntryKey(options.password, result->unpackVersion, streamed.plan.salt, streamed.encryptor))
                return false;
            streamed.plan.flags |= FileEncrypted | FileSalt;
            streamed.encrypt = true;
        }
        streamed.headerOnDisk = streamed.plan.onDisk(options.encryptHeaders);
        if (!startPart(streamed, 0)) return false;
        for (;;) {
            if (size > 0 && !writePacked(streamed, data, size)) return false;
            if (last) break;
            source.next(data, size, last);
        }
        result = &source.result();
        if (!finishPacked(streamed)) return false;
        if (!restarted && !options.solid && result->method != MethodStored &&
            streamed.packedBefore >= result->unpackedSize && source.restartStored()) {
            // Coding made it no smaller: the entry goes out stored instead.
            if (!sink.rewind(startVolume, startOffset)) return false;
            volumeIndex = startVolume;
            volumeWritten = startOffset;
            continue;
        }
        uint64_t largestPart = 0;
        for (const StreamedEntry::Part& part : streamed.parts) largestPart = std::max(largestPart, part.size);
        if (!large && largeSizesNeeded(result->unpackedSize, largestPart)) {
            tooLarge = true;
            return false;
        }
        streamed.plan.method = result->method;
        streamed.plan.unpackVersion = result->unpackVersion;
        streamed.plan.unpackedSize = result->unpackedSize;
        streamed.plan.flags = static_cast<uint16_t>((streamed.plan.flags & ~FileDictionaryMask) |
                                                    (result->dictionaryFlags & FileDictionaryMask));
        for (size_t i = 0; i < streamed.parts.size(); i++)
            if (!patchPart(streamed, i, result->dataCrc)) return false;
        entryWritten(entry);
        return true;
    }
}

bool ArchiveWriter::dropAfter(const Mark& mark) {
    if (!sink.rewind(mark.volume, mark.offset)) return false;
    volumeIndex = mark.volume;
    volumeWritten = mark.offset;
    firstFileWritten = mark.firstFileWritten;
    return true;
}

bool ArchiveWriter::addRawBlock(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body,
                                const std::vector<uint8_t>& data) {
    std::vector<uint8_t> header;
    put2(header, 0);
    put1(header, type);
    put2(header, flags);
    put2(header, 0);
    header.insert(header.end(), body.begin(), body.end());
    sealHeader(header, header.size(), std::nullopt, false);
    return writeHeader(header) && (data.empty() || writeBytes(data.data(), data.size()));
}


bool ArchiveWriter::finish() {
    if (options.writeEndBlock && !writeEnd(false)) return false;
    return sink.closeVolume() && sink.commit();
}
