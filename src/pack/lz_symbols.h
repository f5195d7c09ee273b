#pragma once
// The LZ alphabet of the stream as the encoder sees it: symbol numbers of the
// main table, the length, distance and short-distance slots, and the sizes of
// the five tables.
#include <bit>
#include <cstdint>

#include "unpack/lz_alphabet.h"

namespace lz {

constexpr int kMainSymbols = 299;
constexpr int kDistanceSymbols = 60;
constexpr int kLowOffsetSymbols = 17;
constexpr int kRepeatLengthSymbols = 28;
constexpr int kCodeLengthSymbols = 20;
constexpr int kAllLengths = kMainSymbols + kDistanceSymbols + kLowOffsetSymbols + kRepeatLengthSymbols;  // 404

constexpr int kEndOfBlock = 256;
constexpr int kFilterRecord = 257;
constexpr int kRepeatLast = 258;
constexpr int kFirstRepeat = 259;  // 259..262: recent distance 0..3
constexpr int kFirstShort = 263;   // 263..270: length 2, distance 1..256
constexpr int kFirstLength = 271;  // 271..298: length slot 0..27, a distance follows

constexpr int kLowOffsetRepeat = 16;  // low-offset symbol: reuse the last low offset 16 times

constexpr uint32_t kMaxDistance = 0x400000;
constexpr int kLongestMatch = 260;  // 255 + 3 + 2 at distances of 262144 and more
constexpr int kLongestRepeat = 257;

// The slot tables are the decoder's own, so that both sides cannot drift apart.
using lz_alphabet::kLengthBase;
using lz_alphabet::kLengthBits;
using lz_alphabet::kShortBase;
using lz_alphabet::kShortBits;

// 4 distance slots without extra bits, 2 each with 1..15 bits, 14 with 16, 12 with 18.
struct DistanceSlots {
    const uint32_t (&base)[kDistanceSymbols];
    const uint8_t (&bits)[kDistanceSymbols];
};
inline constexpr DistanceSlots kDistanceSlots{lz_alphabet::kTables.distanceBase, lz_alphabet::kTables.distanceBits};
static_assert(kDistanceSlots.base[59] + (1u << kDistanceSlots.bits[59]) == kMaxDistance);

// Slot of a length value 0..255 (the coded length less its minimum).
inline int lengthSlot(uint32_t value) {
    if (value < 8) return int(value);
    int high = int(std::bit_width(value)) - 1;  // 3..7
    return 4 * high - 4 + int((value >> (high - 2)) & 3);
}

// Slot of distance - 1 (0 .. 0x3FFFFF).
inline int distanceSlot(uint32_t x) {
    if (x < 4) return int(x);
    if (x < 131072) {
        int high = int(std::bit_width(x)) - 1;
        return 2 * high + int((x >> (high - 1)) & 1);
    }
    if (x < 1048576) return 34 + int((x - 131072) >> 16);
    return 48 + int((x - 1048576) >> 18);
}

// Slot of a short distance 1..256.
inline int shortSlot(uint32_t distance) {
    uint32_t x = distance - 1;
    if (x < 8) return int(x >> 2);
    if (x < 128) return int(std::bit_width(x)) - 2;  // 8..15 -> 2, .. 64..127 -> 5
    return x < 192 ? 6 : 7;
}

// Longer new matches code one less at distances from 8192 and two less from 262144.
inline int lengthBonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }

}  // namespace lz
