#pragma once
// Most-significant-bit-first bit output, the mirror of the decoder's bit
// reader: the first bit written lands in bit 7 of the first byte. Bits
// gather in a 64-bit register and leave in whole bytes.
#include <cstdint>

#include "core/grow_array.h"

class PackedBitWriter {
public:
    explicit PackedBitWriter(GrowArray<uint8_t>& target) : out(&target) {}

    // Writes the low count bits of value, count 0..32.
    void putBits(uint32_t value, int count) {
        if (count == 0) return;
        acc = (acc << count) | (value & ((uint64_t(1) << count) - 1));
        pending += count;
        if (pending >= 32) drain();
    }

    // Pads with zero bits to a byte boundary and hands every byte over, so
    // that another writer may append to the same array.
    void alignToByte() {
        putBits(0, (8 - (pending & 7)) & 7);
        drain();
    }

private:
    void drain() {
        while (pending >= 8) {
            pending -= 8;
            out->push(uint8_t(acc >> pending));
        }
    }

    GrowArray<uint8_t>* out;
    uint64_t acc = 0;
    int pending = 0;  // bits in acc not yet handed over, below 32 between calls
};
