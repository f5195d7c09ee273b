// The LZ symbol loop: the hot path of the decoder.
//
// decodeLzSymbols works on local copies of the bit position and the window
// position and runs until one of the conditions that the entry loop must
// handle comes up: the input nears the end of its buffer, the window has
// fewer than kWindowReserve free bytes before unwritten data, or a symbol needs
// the entry loop (end of block, filter record). It always decodes at least
// one symbol: the entry loop has refilled and written out as far as it could.
// While the reserve holds, no match can reach unwritten bytes; the input
// check leaves 30 valid bytes for the longest symbol (at most 64 bits).
#include <cstring>

#include "unpack/unpacker.h"

namespace {

constexpr uint32_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint32_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots: 4 with no extra bits, 2 each with 1..15, 14 with 16 and 12
// with 18 extra bits; each base is the sum of the sizes of the slots before it.
struct DistanceSlots {
    uint32_t base[60];
    uint8_t bits[60];
};

constexpr DistanceSlots makeDistanceSlots() {
    DistanceSlots slots{};
    constexpr uint8_t slotsPerBits[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    uint32_t slot = 0, base = 0;
    for (uint32_t bits = 0; bits < 19; bits++) {
        for (uint32_t n = 0; n < slotsPerBits[bits]; n++, slot++) {
            slots.base[slot] = base;
            slots.bits[slot] = static_cast<uint8_t>(bits);
            base += 1u << bits;
        }
    }
    return slots;
}

constexpr DistanceSlots kDistance = makeDistanceSlots();
static_assert(kDistance.base[33] == 98304 && kDistance.base[48] == 1048576 && kDistance.base[59] == 3932160);
static_assert(kDistance.base[59] + (1u << kDistance.bits[59]) == Unpacker::kWindowSize);

// Positions below this need no masking during a copy of up to kMaxLzMatch bytes.
constexpr uint32_t kFastCopyLimit = Unpacker::kWindowSize - Unpacker::kMaxLzMatch;

inline void copy8(uint8_t* dst, const uint8_t* src) {
    uint64_t v;
    std::memcpy(&v, src, 8);
    std::memcpy(dst, &v, 8);
}

inline void copy16(uint8_t* dst, const uint8_t* src) {
    uint64_t v[2];
    std::memcpy(v, src, 16);
    std::memcpy(dst, v, 16);
}

// Forward copy within the window, same result as a byte-by-byte copy (so a
// distance below the length repeats the recent bytes). Never writes past
// dst + length: the bytes after the match are history that later matches
// with long distances still read.
inline void copyForward(uint8_t* dst, uint32_t length, uint32_t distance) {
    const uint8_t* src = dst - distance;
    if (distance >= 16 && length >= 16) {
        uint8_t* end = dst + length;
        do {
            copy16(dst, src);
            dst += 16, src += 16;
        } while (end - dst >= 16);
        // The last, overlapping chunk reads only bytes that are final already.
        if (dst != end) copy16(end - 16, end - 16 - distance);
        return;
    }
    if (distance >= 8) {
        if (length >= 8) {
            uint8_t* end = dst + length;
            do {
                copy8(dst, src);
                dst += 8, src += 8;
            } while (end - dst >= 8);
            if (dst != end) copy8(end - 8, end - 8 - distance);
            return;
        }
        // distance >= 8 > length: source and destination do not overlap.
        if (length >= 4) {
            uint32_t a, b;
            std::memcpy(&a, src, 4);
            std::memcpy(&b, src + length - 4, 4);
            std::memcpy(dst, &a, 4);
            std::memcpy(dst + length - 4, &b, 4);
            return;
        }
    }
    if (distance == 1) {
        std::memset(dst, dst[-1], length);
        return;
    }
    if (length == 2 && distance >= 2) {
        uint16_t v;
        std::memcpy(&v, src, 2);
        std::memcpy(dst, &v, 2);
        return;
    }
    for (uint32_t i = 0; i < length; i++) dst[i] = src[i];
}

// Copies a match to window position pos and returns the position after it.
// Away from the window's end the fast forward copy runs unmasked; near it
// every position is masked.
inline uint32_t copyInWindow(uint8_t* win, uint32_t pos, uint32_t length, uint32_t distance) {
    uint32_t src = pos - distance;
    if (pos < kFastCopyLimit && src < kFastCopyLimit && length <= Unpacker::kMaxLzMatch) {
        copyForward(win + pos, length, distance);
        return pos + length;
    }
    for (uint32_t i = 0; i < length; i++) {
        win[pos] = win[src & Unpacker::kWindowMask];
        pos = (pos + 1) & Unpacker::kWindowMask;
        src++;
    }
    return pos;
}

}  // namespace

void Unpacker::copyMatch(uint32_t length, uint32_t distance) {
    putPos = copyInWindow(window, putPos, length, distance) & kWindowMask;
}

// The loop reads its bits through a 64-bit buffer: `bits` holds `count` valid
// bits at its top, `next` is the next byte to load. A refill loads 8 bytes at
// next and keeps whole bytes only, leaving 56..63 valid bits; the bits below
// them repeat what the next load brings again at the same place, so ORing is
// exact. One refill covers a literal, a main code with length bits and a
// distance code (15 + 5 + 15), or the distance bits with a low-offset code
// (14 + 15). On the way out the position goes back to bytePos/bitPos.
Unpacker::LzStop Unpacker::decodeLzSymbols() {
    uint8_t* const win = window;
    const uint8_t* const in = input.buffer;
    const int64_t limitBits = static_cast<int64_t>(readLimit) * 8 + 7;
    int64_t next = input.bytePos;
    uint64_t bits = 0;
    uint32_t count = 0;
    uint32_t pos = putPos;
    // Bytes that may still be written before the reserve is reached.
    int64_t room = static_cast<int64_t>(flushedPos == pos ? kWindowSize : (flushedPos - pos) & kWindowMask) -
                   kWindowReserve;
    LzStop stop = LzStop::Check;

    auto refill = [&] {
        bits |= loadBigEndian64(in + next) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    };
    auto take = [&](uint32_t n) -> uint32_t {
        uint32_t v = static_cast<uint32_t>(bits >> (64 - n));
        bits <<= n;
        count -= n;
        return v;
    };
    auto symbol = [&](const HuffTable& table) -> uint32_t {
        uint32_t length;
        uint32_t s = decodeFromBits(table, static_cast<uint32_t>(bits >> 48), length);
        bits <<= length;
        count -= length;
        return s;
    };
    auto copy = [&](uint32_t length, uint32_t distance) {
        pos = copyInWindow(win, pos, length, distance) & kWindowMask;
        room -= length;
    };

    refill();
    bits <<= input.bitPos;
    count -= input.bitPos;

    // The entry loop has made its checks for the first symbol; the others
    // are checked here (a continue jumps to the test).
    do {
        refill();
        uint32_t s = symbol(mainTable);
        if (s < 256) {
            win[pos] = static_cast<uint8_t>(s);
            pos = (pos + 1) & kWindowMask;
            room--;
            // Literals come in runs: with at least 41 bits still loaded, the
            // next symbol is decoded without a refill when both checks allow
            // it, and taken here when it is a literal too.
            if (room >= 0 && next * 8 - count <= limitBits) {
                uint32_t length;
                uint32_t t = decodeFromBits(mainTable, static_cast<uint32_t>(bits >> 48), length);
                if (t < 256) {
                    bits <<= length;
                    count -= length;
                    win[pos] = static_cast<uint8_t>(t);
                    pos = (pos + 1) & kWindowMask;
                    room--;
                }
            }
            continue;
        }
        if (s >= 271) {
            uint32_t n = s - 271;
            uint32_t length = kLengthBase[n] + 3;
            if (kLengthBits[n] > 0) length += take(kLengthBits[n]);
            uint32_t d = symbol(distanceTable);
            uint32_t distance = kDistance.base[d] + 1;
            uint32_t b = kDistance.bits[d];
            if (b > 0) {
                refill();
                if (d <= 9) {
                    distance += take(b);
                } else {
                    if (b > 4) distance += take(b - 4) << 4;
                    if (lowOffsetRepeats > 0) {
                        lowOffsetRepeats--;
                        distance += lastLowOffset;
                    } else {
                        uint32_t low = symbol(lowOffsetTable);
                        if (low == 16) {
                            lowOffsetRepeats = 15;
                            distance += lastLowOffset;
                        } else {
                            distance += low;
                            lastLowOffset = low;
                        }
                    }
                }
            }
            if (distance >= 0x2000) length += distance >= 0x40000 ? 2 : 1;
            recentDistances[3] = recentDistances[2];
            recentDistances[2] = recentDistances[1];
            recentDistances[1] = recentDistances[0];
            recentDistances[0] = distance;
            lastMatchDistance = distance;
            lastMatchLength = length;
            copy(length, distance);
            continue;
        }
        if (s >= 263) {
            uint32_t n = s - 263;
            uint32_t distance = kShortBase[n] + 1 + take(kShortBits[n]);
            recentDistances[3] = recentDistances[2];
            recentDistances[2] = recentDistances[1];
            recentDistances[1] = recentDistances[0];
            recentDistances[0] = distance;
            lastMatchDistance = distance;
            lastMatchLength = 2;
            copy(2, distance);
            continue;
        }
        if (s >= 259) {
            uint32_t k = s - 259;
            uint32_t distance = recentDistances[k];
            for (; k > 0; k--) recentDistances[k] = recentDistances[k - 1];
            recentDistances[0] = distance;
            uint32_t r = symbol(repeatLengthTable);
            uint32_t length = kLengthBase[r] + 2;
            if (kLengthBits[r] > 0) length += take(kLengthBits[r]);
            lastMatchDistance = distance;
            lastMatchLength = length;
            copy(length, distance);
            continue;
        }
        if (s == 258) {
            if (lastMatchLength != 0) copy(lastMatchLength, lastMatchDistance);
            continue;
        }
        stop = s == 256 ? LzStop::EndOfBlock : LzStop::FilterRecord;
        break;
    } while (next * 8 - count <= limitBits && room >= 0);

    int64_t consumed = next * 8 - count;
    input.bytePos = static_cast<int32_t>(consumed >> 3);
    input.bitPos = static_cast<uint32_t>(consumed & 7);
    putPos = pos;
    return stop;
}
