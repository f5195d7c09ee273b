#pragma once
// The two operations a decompressor needs from the data pipe: packed bytes in,
// unpacked bytes out. The extraction's DataPipe implements them; tests and the
// writer's self-checks use small in-memory implementations.
#include <cstddef>
#include <cstdint>

struct UnpackIO {
    virtual ~UnpackIO() = default;
    // Bytes read into buffer (at most count); 0 at the end of the entry's
    // packed data, -1 on failure. count must be a multiple of 16: encrypted
    // data is decrypted in whole 16-byte blocks inside the buffer, so a short
    // last read is decrypted up to the next multiple of 16, which stays
    // within count only when count is one. The pipe refuses other counts.
    virtual int readPacked(uint8_t* buffer, int count) = 0;
    virtual void writeUnpacked(const uint8_t* data, size_t count) = 0;
};
