#pragma once
// The data pipe stands between the archive and the decompressor on one side
// and between the decompressor and the output on the other. Packed reads never
// go past the entry's packed size, continue into the next volume of a split
// entry, keep the packed-data CRC of split parts, decrypt in 16-byte blocks,
// report progress and give the user a chance to cancel. Unpacked writes go to
// the output file, a memory block or nowhere (testing) and keep the CRC-32.
// The pipe owns none of the objects it refers to.
#include <cstddef>
#include <cstdint>

#include "crypt/aes.h"
#include "unpack/unpack_io.h"

class Archive;
class File;
struct FileHeader;

// How one entry's data passes the pipe. Without a file and without memory the
// unpacked bytes go nowhere and only their CRC is kept (testing).
struct PipeEntry {
    uint64_t packedSize = 0;         // packed bytes of the part in the current volume
    const char* password = nullptr;  // used when the header says encrypted; empty: no decryption
    File* file = nullptr;            // unpacked bytes written here
    uint8_t* memory = nullptr;       // or copied here in whole pieces while they fit
    uint32_t memorySize = 0;
    bool checkCrc = true;            // false: decoded only to keep a solid stream in step
    bool showProgress = true;
};

class DataPipe : public UnpackIO {
public:
    // Readies the pipe for the entry whose header is given (it must stay in
    // place: a volume switch refreshes it, and its split-after flag governs the
    // packed CRC): source, target, decryption and whether the entry continues
    // in the next volume; the counters and both CRC registers start afresh.
    // archiveLength, the progress total, is the caller's per volume.
    void prepareEntry(Archive& entrySource, const FileHeader& header, const PipeEntry& entry);
    void prepareEntry(Archive&, const FileHeader&&, const PipeEntry&) = delete;  // the pipe keeps the header

    // Bytes read, 0 at the end of the packed data, -1 on failure. While
    // decrypting, count must be a multiple of 16 (see UnpackIO): the decrypted
    // length is the count read rounded up to whole blocks, and another count
    // could reach past the caller's buffer; such a call fails.
    int readPacked(uint8_t* buffer, int count) override;
    void writeUnpacked(const uint8_t* data, size_t count) override;
    // Copies a stored entry; unpackedSize < 0 when the size is not known.
    void copyStored(int64_t unpackedSize);

    int64_t packedLeft = 0;
    bool showProgress = true;
    bool skipUnpackedCrc = false;
    Archive* source = nullptr;
    File* destination = nullptr;
    const FileHeader* governingHeader = nullptr;  // set with the source
    uint8_t* memoryAddress = nullptr;  // the memory target; nullptr: the file, if any
    uint32_t memoryLeft = 0;
    AesDecryptor decryptor;
    unsigned decryptionMethod = 0;
    bool nextVolumeNeeded = false;
    bool volumeMissing = false;
    uint64_t archiveLength = 0;
    uint64_t packedRead = 0;
    uint64_t unpackedCount = 0;  // bytes the entry's data gave
    uint32_t unpackedCrc = 0xFFFFFFFFu;
    uint32_t packedCrc = 0xFFFFFFFFu;
};
