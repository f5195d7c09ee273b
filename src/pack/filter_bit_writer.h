#pragma once
// Most-significant-bit-first bit writer for filter records and VM bytecode,
// with the variable-length number both of them use.
#include <cstdint>

#include "core/grow_array.h"

class FilterBitWriter {
public:
    // Appends the low `count` bits of value (count 0..32), first bit first.
    void putBits(uint32_t value, uint32_t count) {
        for (uint32_t i = count; i-- > 0;) putBit((value >> i) & 1);
    }
    void putByte(uint8_t value) { putBits(value, 8); }

    // The shortest of the five forms of the variable-length number.
    void putNumber(uint32_t value) {
        if (value < 16) {
            putBits(value, 6);  // 00 + 4 bits
        } else if (value < 256) {
            putBits(0x100 | value, 10);  // 01 + 8 bits, top nibble non-zero
        } else if (value >= 0xFFFFFF00u) {
            putBits(0x1000 | (value & 0xFF), 14);  // 01 0000 + 8 bits
        } else if (value < 0x10000) {
            putBits(2, 2);
            putBits(value, 16);
        } else {
            putBits(3, 2);
            putBits(value, 32);
        }
    }

    uint64_t bitCount() const { return bits; }
    // The bytes written so far, the last one padded with zero bits.
    GrowArray<uint8_t>& bytes() { return out; }

private:
    void putBit(uint32_t bit) {
        if ((bits & 7) == 0) out.push(0);
        if (bit) out[out.size() - 1] |= static_cast<uint8_t>(0x80 >> (bits & 7));
        bits++;
    }

    GrowArray<uint8_t> out;
    uint64_t bits = 0;
};
