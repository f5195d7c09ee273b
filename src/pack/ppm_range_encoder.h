#pragma once
// The range encoder that the PPM range decoder reads: carry-less, 32-bit low
// and range, the same normalisation step by step (the decoder's low follows
// the encoder's exactly, so the top byte leaves only when it is settled, or
// when range has become too small, in which case range is cut back to what
// is left below the next multiple of 2^15).
#include <cstdint>

#include "core/grow_array.h"

struct PpmRangeEncoder {
    static constexpr uint32_t kTop = 1u << 24;
    static constexpr uint32_t kBottom = 1u << 15;

    uint32_t low = 0, range = 0xFFFFFFFFu;
    GrowArray<uint8_t>* out = nullptr;

    void start(GrowArray<uint8_t>& target) {
        out = &target;
        low = 0;
        range = 0xFFFFFFFFu;
    }
    void encode(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
        range /= scale;
        low += range * lowCount;
        range *= highCount - lowCount;
    }
    void encodeShift(uint32_t lowCount, uint32_t highCount, uint32_t bits) {
        range >>= bits;
        low += range * lowCount;
        range *= highCount - lowCount;
    }
    void normalize() {
        for (;;) {
            if ((low ^ (low + range)) >= kTop) {
                if (range >= kBottom) break;
                range = (0u - low) & (kBottom - 1);
            }
            out->push(static_cast<uint8_t>(low >> 24));
            range <<= 8;
            low <<= 8;
        }
    }
    // The four bytes the decoder holds in its code register at the end.
    void flush() {
        for (int i = 0; i < 4; i++) {
            out->push(static_cast<uint8_t>(low >> 24));
            low <<= 8;
        }
    }
};
