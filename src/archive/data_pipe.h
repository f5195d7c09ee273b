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

class DataPipe : public UnpackIO {
public:
    DataPipe() { reset(); }

    // Every field zero or none, except showProgress and the two CRC registers.
    void reset();
    // Sets the source and the destination that are given; nullptr keeps the old one.
    void attachFiles(Archive* newSource, File* newDestination);
    // method: the entry's unpack version, 0 for none. Without a password no
    // decryption is done. salt: 8 bytes or nullptr.
    void setDecryption(unsigned method, const char* password, const uint8_t* salt, bool versionAtLeast36);
    void setMemoryTarget(uint8_t* address, uint32_t size);

    // Bytes read, 0 at the end of the packed data, -1 on failure. While
    // decrypting, count must be a multiple of 16 (see UnpackIO): the decrypted
    // length is the count read rounded up to whole blocks, and another count
    // could reach past the caller's buffer; such a call fails.
    int readPacked(uint8_t* buffer, int count) override;
    void writeUnpacked(const uint8_t* data, size_t count) override;
    // Copies a stored entry; unpackedSize < 0 when the size is not known.
    void copyStored(int64_t unpackedSize);

    int64_t packedLeft;
    bool showProgress;
    bool testMode;
    bool skipUnpackedCrc;
    Archive* source;
    File* destination;
    const FileHeader* governingHeader;  // nullptr: the source's current file header
    bool toMemory;
    uint8_t* memoryAddress;
    uint32_t memoryLeft;
    AesDecryptor decryptor;
    unsigned decryptionMethod;
    bool nextVolumeNeeded;
    bool volumeMissing;
    uint64_t archiveLength;
    uint64_t packedRead;
    uint32_t unpackedCrc;
    uint32_t packedCrc;
};
