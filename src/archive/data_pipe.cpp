/*
 * Carries one entry's data between the archive, the unpacker and the output. prepareEntry must run
 * first: it binds the source archive, the governing header, the target and the decryption, and it
 * resets the counters and both CRC registers. readPacked reads at most packedLeft bytes, hashes
 * split parts, moves into the next volume when a part is used up and decrypts what it read.
 * writeUnpacked sends bytes to memory or to a file and keeps the CRC. copyStored loops readPacked
 * into writeUnpacked for stored entries.
 */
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

void DataPipe::prepareEntry(Archive& entrySource, const FileHeader& header, const PipeEntry& entry) {
    source = &entrySource;
    governingHeader = &header;
    destination = entry.file;
    memoryAddress = entry.memory;
    memoryLeft = entry.memorySize;
    skipUnpackedCrc = !entry.checkCrc;
    showProgress = entry.showProgress;
    packedLeft = int64_t(entry.packedSize);
    packedRead = 0;
    unpackedCount = 0;
    unpackedCrc = 0xFFFFFFFFu;
    packedCrc = 0xFFFFFFFFu;
    nextVolumeNeeded = (header.flags & FileSplitAfter) != 0;
    volumeMissing = false;

    // An encrypted entry without a password passes undecrypted, and its CRC
    // check fails.
    const unsigned method = (header.flags & FileEncrypted) ? header.unpackVersion : 0;
    const bool havePassword = entry.password != nullptr && entry.password[0] != 0;
    // Without a password, decryptionMethod stays 0 so reads pass the bytes through. The key is
    // still set up, with an empty password.
    decryptionMethod = havePassword ? method : 0;
    if (method != 0)
        setupKey(decryptor, havePassword ? entry.password : "", (header.flags & FileSalt) ? header.salt : nullptr,
                 header.unpackVersion >= 36, method < 29);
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
        // The read is clamped to the part: a count of 65536 with packedLeft 1000 reads 1000, and a
        // negative packedLeft reads nothing.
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
        // Only the bytes actually read are hashed: a cut-off part must not
        // feed stale buffer contents into the CRC.
        if (governingHeader->flags & FileSplitAfter) packedCrc = crc32Update(packedCrc, position, size_t(got));
        packedRead += uint64_t(got);
        position += got;
        total += int(got);
        count -= int(got);
        packedLeft -= got;
        // The switch is made only once this volume's part is used up. The pipe is passed along,
        // and the loop reads on only if the caller still wants bytes.
        if (packedLeft == 0 && nextVolumeNeeded) {
            if (!openNextVolume(*source, this)) {
                volumeMissing = true;
                failed = true;
                break;
            }
            if (count > 0) continue;
        }
        // Without a volume switch, a call makes one read, so a short read returns fewer bytes than
        // asked.
        break;
    }
    if (source != nullptr && showProgress) {
        userServices().setProgress(archiveLength, uint64_t(source->blockOffset) + packedRead);
        userServices().pumpOneMessage();
    }
    if (!failed && decryptionMethod != 0 && total > 0) {
        // With 16-byte blocks, 1000 bytes read are decrypted as 1008. Since count is a multiple of
        // the block size, the rounded length never exceeds it.
        int64_t rounded = (int64_t(total) + aesBlockSize - 1) & ~int64_t(aesBlockSize - 1);
        decryptor.decryptInPlace(buffer, rounded);
    }
    abortCheck();
    return failed ? -1 : total;
}

void DataPipe::writeUnpacked(const uint8_t* data, size_t count) {
    if (memoryAddress != nullptr) {
        // A piece larger than the memory left is not copied at all, but it is still hashed and
        // counted.
        if (count <= memoryLeft) {
            if (count != 0) std::memcpy(memoryAddress, data, count);
            memoryAddress += count;
            memoryLeft -= uint32_t(count);
        }
    } else if (destination != nullptr) {
        destination->write(data, count);
    }
    if (!skipUnpackedCrc) unpackedCrc = crc32Update(unpackedCrc, data, count);
    unpackedCount += count;
    abortCheck();
}

void DataPipe::copyStored(int64_t unpackedSize) {
    constexpr int kCopyBufferSize = 0x10000;
    // Freed however the copy ends, a fatal stop that unwinds included.
    GrowArray<uint8_t> buffer(kCopyBufferSize);
    for (;;) {
        int n = readPacked(buffer.data(), kCopyBufferSize);
        if (n <= 0) break;
        // The write is cut at the known size: 100 bytes left and 65536 read writes 100, and later
        // reads write 0. Both the end of data and a failure just stop the copy.
        if (unpackedSize >= 0 && n > unpackedSize) n = int(unpackedSize);
        writeUnpacked(buffer.data(), size_t(n));
        if (unpackedSize >= 0) unpackedSize -= n;
    }
}
