/*
 * Builds one block header's bytes piece by piece with read and hands out fields at readPos through
 * get1, get2, get4, getBytes and skip, little-endian. Encrypted headers are read and decrypted in
 * whole 16-byte units that continue the CBC chain. Bytes decrypted past what was asked for are
 * kept for the next read and exposed as filler. check hashes from offset 2 up to a chosen end.
 */
#include "archive/header_buffer.h"

#include <cstring>

#include "archive/archive.h"
#include "crypt/aes.h"
#include "core/crc32.h"
#include "platform/file.h"

size_t HeaderBuffer::read(size_t count) {
    if (count == 0) return 0;
    if (decryptor == nullptr) {
        bytes.resize(obtained + count);
        int64_t got = file.read(bytes.data() + obtained, count);
        // A failed or empty read adds nothing to obtained.
        if (got <= 0) return 0;
        obtained += static_cast<size_t>(got);
        return static_cast<size_t>(got);
    }
    // Encrypted: whole 16-byte units continuing the CBC chain; bytes decrypted
    // earlier beyond dataSize are used first.
    size_t wanted = obtained + count;
    if (wanted > decrypted) {
        size_t shortfall = wanted - decrypted;
        // Example: read(7) decrypts 16 bytes and obtains 7. A later read(20) needs 27 bytes, so 16
        // more are decrypted (32 in all), and 5 bytes of filler remain.
        size_t units = (shortfall + aesBlockSize - 1) / aesBlockSize * aesBlockSize;
        bytes.resize(decrypted + units);
        int64_t got = file.read(bytes.data() + decrypted, units);
        if (got > 0) {
            // A partial unit at the end of the file is neither decrypted nor made available.
            size_t whole = static_cast<size_t>(got) / aesBlockSize * aesBlockSize;
            decryptor->decryptInPlace(bytes.data() + decrypted, static_cast<int64_t>(whole));
            decrypted += whole;
        }
    }
    size_t available = decrypted > obtained ? decrypted - obtained : 0;
    size_t taken = count < available ? count : available;
    obtained += taken;
    return taken;
}

uint8_t HeaderBuffer::get1() {
    uint8_t value = 0;
    getBytes(&value, 1);
    return value;
}

uint16_t HeaderBuffer::get2() {
    uint8_t b[2];
    getBytes(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t HeaderBuffer::get4() {
    uint8_t b[4];
    getBytes(b, 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void HeaderBuffer::getBytes(uint8_t* destination, size_t count) {
    if (count > remaining()) {
        overran = true;
        // Zero-filled fields and readPos moved to the end make every later field overrun as well.
        std::memset(destination, 0, count);
        readPos = obtained;
        return;
    }
    std::memcpy(destination, bytes.data() + readPos, count);
    readPos += count;
}

void HeaderBuffer::skip(size_t count) {
    if (count > remaining()) {
        overran = true;
        readPos = obtained;
        return;
    }
    readPos += count;
}

uint16_t HeaderBuffer::check(size_t end) const {
    // An end of 0, or one past the bytes obtained, means all the bytes obtained.
    if (end == 0 || end > obtained) end = obtained;
    if (end <= 2) return 0;
    // The CRC-32 is cut to its low 16 bits. The two bytes of the stored check are left out of it.
    return static_cast<uint16_t>(crc32Of(bytes.data() + 2, end - 2));
}
