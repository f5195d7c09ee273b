#pragma once
// The carry-less range decoder of PPM blocks: 32-bit low, code and range,
// bytes shifted in most significant first. A step asks for the count of the
// code inside a scale, the caller sets the chosen interval (lowCount,
// highCount) and consumes it, and normalize keeps range above 2^15 and the
// top byte of the interval undecided.
//
// Corrupt input can drive range to 0 (in normalize) or below a step's scale;
// both make the count functions return kBadCount, which is at least every
// scale, so the model's "count >= scale" check rejects the data.
#include <cstdint>

#include "unpack/ppm_records.h"

struct RangeDecoder {
    static constexpr uint32_t kTop = 1u << 24;
    static constexpr uint32_t kBottom = 1u << 15;
    static constexpr uint32_t kBadCount = 0xFFFFFFFFu;

    uint32_t low = 0, code = 0, range = 0;
    uint32_t lowCount = 0, highCount = 0, scale = 0;
    PpmByteSource source{};

    uint32_t nextByte() { return static_cast<uint32_t>(source.read(source.context)) & 0xFF; }

    void startDecoder() {
        low = 0;
        code = 0;
        range = 0xFFFFFFFFu;
        for (int i = 0; i < 4; i++) code = (code << 8) | nextByte();
    }
    uint32_t currentCount(uint32_t s) {
        scale = s;
        range /= s;
        if (range == 0) return kBadCount;
        return (code - low) / range;
    }
    uint32_t currentCountShift(uint32_t bits) {
        range >>= bits;
        if (range == 0) return kBadCount;
        return (code - low) / range;
    }
    void consume() {
        low += range * lowCount;
        range *= highCount - lowCount;
    }
    void normalize() {
        for (;;) {
            if ((low ^ (low + range)) >= kTop) {
                if (range >= kBottom) break;
                range = (0u - low) & (kBottom - 1);
                // Only corrupt data gets here with nothing left of range;
                // the next count reports it instead of reading for ever.
                if (range == 0) break;
            }
            code = (code << 8) | nextByte();
            range <<= 8;
            low <<= 8;
        }
    }
};
