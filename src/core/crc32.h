#pragma once
// The reflected CRC-32 (polynomial 0xEDB88320). The update works on a running
// register and never inverts it: callers start from 0xFFFFFFFF and invert the
// final value themselves.
#include <cstddef>
#include <cstdint>

uint32_t crc32Update(uint32_t reg, const void* data, size_t size);

// Convenience for a whole buffer: start value, update and final inversion.
inline uint32_t crc32Of(const void* data, size_t size) {
    return ~crc32Update(0xFFFFFFFFu, data, size);
}
