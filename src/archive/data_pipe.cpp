#include "archive/data_pipe.h"

#include <cstdlib>
#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "crypt/key_cache.h"
#include "core/crc32.h"
#include "core/error_accounting.h"
#include "core/grow_array.h"
#include "core/run_state.h"
#include "core/user_services.h"

void DataPipe::reset() {
    packedLeft = 0;
    showProgress = true;
    testMode = false;
    skipUnpackedCrc = false;
    source = nullptr;
    destination = nullptr;
    governingHeader = nullptr;
    toMemory = false;
    memoryAddress = nullptr;
    memoryLeft = 0;
    decryptionMethod = 0;
    nextVolumeNeeded = false;
    volumeMissing = false;
    archiveLength = 0;
    packedRead = 0;
    unpackedCrc = 0xFFFFFFFFu;
    packedCrc = 0xFFFFFFFFu;
}

void DataPipe::attachFiles(Archive* newSource, File* newDestination) {
    if (newSource != nullptr) source = newSource;
    if (newDestination != nullptr) destination = newDestination;
}

void DataPipe::setDecryption(unsigned method, const char* password, const uint8_t* salt, bool versionAtLeast36) {
    bool havePassword = password != nullptr && password[0] != 0;
    decryptionMethod = havePassword ? method : 0;
    if (method != 0) setupKey(decryptor, havePassword ? password : "", salt, versionAtLeast36, method < 29);
}

void DataPipe::setMemoryTarget(uint8_t* address, uint32_t size) {
    toMemory = true;
    memoryAddress = address;
    memoryLeft = size;
}

int DataPipe::readPacked(uint8_t* buffer, int count) {
    // The one caller contract of decryption, checked in every build: a count
    // off the block grid fails like a read error instead of overrunning.
    if (decryptionMethod != 0 && count % aesBlockSize != 0) return -1;
    int total = 0;
    bool failed = false;
    uint8_t* position = buffer;
    while (count > 0) {
        int64_t n = count;
        if (packedLeft < n) n = packedLeft > 0 ? packedLeft : 0;
        if (source == nullptr || !source->isOpen()) {
            failed = true;
            break;
        }
        int64_t got = n > 0 ? source->read(position, size_t(n)) : 0;
        if (got < 0) {
            failed = true;
            break;
        }
        const FileHeader& governing = governingHeader != nullptr ? *governingHeader : source->fileHeader;
        // Only the bytes actually read are hashed: a cut-off part must not
        // feed stale buffer contents into the CRC.
        if (governing.flags & FileSplitAfter) packedCrc = crc32Update(packedCrc, position, size_t(got));
        packedRead += uint64_t(got);
        position += got;
        total += int(got);
        count -= int(got);
        packedLeft -= got;
        if (packedLeft == 0 && nextVolumeNeeded) {
            if (!openNextVolume(*source, this)) {
                volumeMissing = true;
                failed = true;
                break;
            }
            if (count > 0) continue;
        }
        break;
    }
    if (source != nullptr && showProgress) {
        userServices().setProgress(archiveLength, uint64_t(source->blockOffset) + packedRead);
        userServices().pumpOneMessage();
    }
    if (!failed && decryptionMethod != 0 && total > 0) {
        int64_t rounded = (int64_t(total) + aesBlockSize - 1) & ~int64_t(aesBlockSize - 1);
        decryptor.decryptInPlace(buffer, rounded);
    }
    abortCheck();
    return failed ? -1 : total;
}

void DataPipe::writeUnpacked(const uint8_t* data, size_t count) {
    if (toMemory) {
        if (count <= memoryLeft) {
            if (count != 0) std::memcpy(memoryAddress, data, count);
            memoryAddress += count;
            memoryLeft -= uint32_t(count);
        }
    } else if (!testMode && destination != nullptr) {
        destination->write(data, count);
    }
    if (!skipUnpackedCrc) unpackedCrc = crc32Update(unpackedCrc, data, count);
    abortCheck();
}

void DataPipe::copyStored(int64_t unpackedSize) {
    constexpr int kCopyBufferSize = 0x10000;
    // Freed however the copy ends, a fatal stop that unwinds included.
    GrowArray<uint8_t> buffer(kCopyBufferSize);
    for (;;) {
        int n = readPacked(buffer.data(), kCopyBufferSize);
        if (n <= 0) break;
        if (unpackedSize >= 0 && n > unpackedSize) n = int(unpackedSize);
        writeUnpacked(buffer.data(), size_t(n));
        if (unpackedSize >= 0) unpackedSize -= n;
    }
}
