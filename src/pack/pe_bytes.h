/*
 * Reads and writes 16- and 32-bit little-endian values byte by byte, whatever the host's byte
 * order, and rounds sizes up to an alignment.
 */
#pragma once
// Little-endian fields of executable images and the files that go into them.
#include <cstddef>
#include <cstdint>

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t readLe32(const uint8_t* p) { return readLe16(p) | static_cast<uint32_t>(readLe16(p + 2)) << 16; }
inline void writeLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
inline void writeLe32(uint8_t* p, uint32_t value) {
    writeLe16(p, static_cast<uint16_t>(value));
    writeLe16(p + 2, static_cast<uint16_t>(value >> 16));
}
// Alignment must be nonzero; e.g. alignUp(0x1234, 0x200): 0x1433 / 0x200 = 10, times 0x200 gives
// 0x1400.
inline uint32_t alignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }
