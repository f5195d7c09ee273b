#pragma once
// The LZ alphabet as the decoder reads it: length, short-distance and
// distance slots, and the decode-table entries built from them, so that one
// table lookup gives a match length or distance base together with the
// number of extra bits to read after the code.
#include <cstdint>

#include "unpack/huffman.h"

namespace lz_alphabet {

constexpr uint32_t kMainSymbols = 299;
constexpr uint32_t kDistanceSymbols = 60;
constexpr uint32_t kLowOffsetSymbols = 17;
constexpr uint32_t kRepeatLengthSymbols = 28;

constexpr uint32_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint32_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Main-table values: literals, then the control symbols 256..270 as
// themselves; a length symbol (271..298) decodes to kLengthValue plus the
// match length before its extra bits and before the far-distance bonus.
constexpr uint32_t kEndOfBlock = 256;
constexpr uint32_t kFilterRecord = 257;
constexpr uint32_t kRepeatLast = 258;
constexpr uint32_t kFirstRepeat = 259;
constexpr uint32_t kFirstShort = 263;
constexpr uint32_t kFirstLength = 271;
constexpr uint32_t kLengthValue = 512;

// Distance slots: 4 with no extra bits, 2 each with 1..15, 14 with 16 and 12
// with 18 extra bits; each base is the sum of the sizes of the slots before it.
// From slot 10 on (4 or more extra bits) the lowest four bits come from the
// low-offset table, so the entry counts only the bits above them; its value,
// base + 1, is then kLowOffsetFrom or more.
constexpr uint32_t kLowOffsetFrom = 33;

struct Tables {
    uint32_t distanceBase[kDistanceSymbols] = {};
    uint8_t distanceBits[kDistanceSymbols] = {};
    uint32_t mainInfo[kMainSymbols] = {};
    uint32_t distanceInfo[kDistanceSymbols] = {};
    uint32_t repeatLengthInfo[kRepeatLengthSymbols] = {};
};

constexpr void fillTables(Tables& t) {
    constexpr uint8_t slotsPerBits[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    uint32_t slot = 0, base = 0;
    for (uint32_t bits = 0; bits < 19; bits++) {
        for (uint32_t n = 0; n < slotsPerBits[bits]; n++, slot++) {
            t.distanceBase[slot] = base;
            t.distanceBits[slot] = static_cast<uint8_t>(bits);
            t.distanceInfo[slot] = huff::symbolInfo(base + 1, slot < 10 ? bits : bits - 4);
            base += 1u << bits;
        }
    }
    for (uint32_t s = 0; s < kFirstLength; s++) t.mainInfo[s] = huff::symbolInfo(s, 0);
    for (uint32_t n = 0; n < 28; n++) {
        t.mainInfo[kFirstLength + n] = huff::symbolInfo(kLengthValue + kLengthBase[n] + 3, kLengthBits[n]);
        t.repeatLengthInfo[n] = huff::symbolInfo(kLengthBase[n] + 2, kLengthBits[n]);
    }
}

constexpr Tables makeTables() {
    Tables t{};
    fillTables(t);
    return t;
}

// The tables as constants, for the checks below and the writer. The decoder
// takes decoderTables() (lz_decoder.cpp), filled at run time, so that the
// installer module need not store them (1.8 KB).
inline constexpr Tables kTables = makeTables();
static_assert(kTables.distanceBase[33] == 98304 && kTables.distanceBase[48] == 1048576 &&
              kTables.distanceBase[59] == 3932160);
static_assert(kTables.distanceBase[59] + (1u << kTables.distanceBits[59]) == 0x400000);
static_assert(huff::entryValue(kTables.distanceInfo[10]) == kLowOffsetFrom &&
              huff::entryValue(kTables.distanceInfo[9]) < kLowOffsetFrom);

}  // namespace lz_alphabet
