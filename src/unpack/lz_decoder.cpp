// The LZ symbol loop: the hot path of the decoder.
//
// decodeLzSymbols works on local copies of the bit position, the window
// position and the recent distances, and runs until one of the conditions
// that the entry loop must handle comes up: the input nears the end of its
// buffer, the window has fewer than kWindowReserve free bytes before
// unwritten data, or a symbol needs the entry loop (end of block, filter
// record). It always decodes at least one symbol: the entry loop has refilled
// and written out as far as it could. While the reserve holds, no match can
// reach unwritten bytes; the input check leaves at least 22 valid bytes, more
// than one turn of the loop consumes (at most 68 bits).
#include <algorithm>
#include <cstring>

#include "unpack/lz_alphabet.h"
#include "unpack/unpacker.h"

namespace {

using namespace lz_alphabet;

// Positions below this need no masking during a copy of up to kMaxLzMatch
// bytes, and the chunked copies may run past the match into the window slack.
constexpr uint32_t kFastCopyLimit = Unpacker::kWindowSize - Unpacker::kMaxLzMatch;
static_assert(Unpacker::kWindowSlack >= 32, "chunked copies write up to 31 bytes past a match");

// Copies whole chunks of kChunk bytes from src to dst until end is passed,
// the first two unconditionally; the up to 2 * kChunk - 1 bytes written past
// end are saved before and put back after.
template <size_t kChunk>
inline void copyChunks(uint8_t* dst, const uint8_t* src, uint8_t* end) {
    auto chunk = [](uint8_t* to, const uint8_t* from) {
        uint8_t v[kChunk];
        std::memcpy(v, from, kChunk);
        std::memcpy(to, v, kChunk);
    };
    uint8_t saved[2 * kChunk];
    std::memcpy(saved, end, 2 * kChunk);
    chunk(dst, src);
    chunk(dst + kChunk, src + kChunk);
    for (dst += 2 * kChunk, src += 2 * kChunk; dst < end; dst += kChunk, src += kChunk) chunk(dst, src);
    std::memcpy(end, saved, 2 * kChunk);
}

// Forward copy within the window, same result as a byte-by-byte copy (so a
// distance below the length repeats the recent bytes). Whole chunks are
// copied even where they run past the match; the bytes after the match are
// history that later matches with long distances still read, so they are
// saved first and put back after the copy. Each chunk reads only bytes
// before its own destination (the distance is at least the chunk size), so
// the chunks never read what the overrun spoiled.
inline void copyForward(uint8_t* dst, uint32_t length, uint32_t distance) {
    const uint8_t* src = dst - distance;
    if (distance >= 16) {
        copyChunks<16>(dst, src, dst + length);
        return;
    }
    if (distance >= 8) {
        copyChunks<8>(dst, src, dst + length);
        return;
    }
    if (distance == 1) {
        std::memset(dst, dst[-1], length);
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

// Not constexpr, so that the tables are filled once at run time rather than
// stored; fillTables is the code that made kTables.
Tables decoderTablesOnce() {
    Tables tables;
    fillTables(tables);
    return tables;
}

const Tables& decoderTables() {
    static const Tables tables = decoderTablesOnce();
    return tables;
}

}  // namespace

void Unpacker::copyMatch(uint32_t length, uint32_t distance) {
    putPos = copyInWindow(window, putPos, length, distance) & kWindowMask;
}

void Unpacker::buildLzTables(const uint8_t* lengths) {
    const Tables& tables = decoderTables();
    buildHuffTable(lengths, kMainSymbols, mainTable, tables.mainInfo);
    lengths += kMainSymbols;
    buildHuffTable(lengths, kDistanceSymbols, distanceTable, tables.distanceInfo);
    lengths += kDistanceSymbols;
    buildHuffTable(lengths, kLowOffsetSymbols, lowOffsetTable);
    lengths += kLowOffsetSymbols;
    buildHuffTable(lengths, kRepeatLengthSymbols, repeatLengthTable, tables.repeatLengthInfo);
}

// The loop reads its bits through a 64-bit buffer: `bits` holds `count` valid
// bits at its top, `next` is the next byte to load. A refill loads 8 bytes at
// next and keeps whole bytes only, leaving 56..63 valid bits; the bits below
// them repeat what the next load brings again at the same place, so ORing is
// exact. One refill covers three literals (3 x 15 bits), or a main code with
// its length bits and a distance code with its extra bits (20 + 29), or a
// repeat code and its length (15 + 20); the low-offset code gets a refill of
// its own. On the way out the position goes back to bytePos/bitPos.
Unpacker::LzStop Unpacker::decodeLzSymbols() {
    uint8_t* const win = window;
    const uint8_t* const in = input.buffer;
    // The loop goes on while the next byte to load lies at most 8 bytes past
    // the read limit: the bit position is then at or before it, with at
    // least 22 valid bytes ahead, more than one turn of the loop consumes.
    const int64_t nextLimit = static_cast<int64_t>(readLimit) + 8;
    int64_t next = input.bytePos;
    uint64_t bits = 0;
    uint32_t count = 0;
    uint32_t pos = putPos;
    // Bytes that may still be written before the reserve is reached.
    int64_t room = static_cast<int64_t>(flushedPos == pos ? kWindowSize : (flushedPos - pos) & kWindowMask) -
                   kWindowReserve;
    uint32_t rep[4] = {recentDistances[0], recentDistances[1], recentDistances[2], recentDistances[3]};
    uint32_t lastLength = lastMatchLength;
    uint32_t lastLow = lastLowOffset;
    int32_t lowRepeats = lowOffsetRepeats;
    LzStop stop = LzStop::Check;
    // Past the read limit the packed data may end within the next bytes:
    // there every symbol is decoded on its own, so that decoding stops at
    // the first symbol that starts after the data, as it does when the
    // entry loop checks each one.
    const bool literalRuns = input.bytePos <= readLimit;

    auto refill = [&] {
        bits |= loadBigEndian64(in + next) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    };
    auto entryOf = [&](const HuffTable& table) {
        uint32_t entry = table.quick[bits >> (64 - HuffTable::kQuickBits)];
        return entry != 0 ? entry : decodeLongEntry(table, static_cast<uint32_t>(bits >> 48));
    };
    // Consumes the code and extra bits of an entry; returns the extra bits.
    auto consume = [&](uint32_t entry) -> uint32_t {
        uint32_t total = huff::entryTotalBits(entry);
        uint32_t extra = static_cast<uint32_t>(bits >> (64 - total)) & ((1u << huff::entryExtraBits(entry)) - 1);
        bits <<= total;
        count -= total;
        return extra;
    };
    auto literal = [&](uint32_t entry) {
        bits <<= huff::entryTotalBits(entry);
        count -= huff::entryTotalBits(entry);
        win[pos] = static_cast<uint8_t>(huff::entryValue(entry));
        pos = (pos + 1) & kWindowMask;
    };
    auto copy = [&](uint32_t length, uint32_t distance) {
        pos = copyInWindow(win, pos, length, distance) & kWindowMask;
        room -= length;
    };
    constexpr uint32_t kFirstNonLiteral = huff::symbolInfo(256, 0);

    refill();
    bits <<= input.bitPos;
    count -= input.bitPos;

    // The entry loop has made its checks for the first symbol; the others
    // are checked here (a continue jumps to the test).
    do {
        // The lookup does not wait for the refill: a refill only adds bits
        // below the valid ones, so with a quick table's worth of bits left
        // the entry is already right.
        uint32_t entry = mainTable.quick[bits >> (64 - HuffTable::kQuickBits)];
        bool enough = count >= HuffTable::kQuickBits;
        refill();
        if (!enough || entry == 0) entry = entryOf(mainTable);
        if (entry < kFirstNonLiteral) {
            // Literals come in runs: up to three are taken from one refill.
            // A symbol after them that is no literal is decoded again on the
            // next turn, after the checks.
            literal(entry);
            room--;
            if (!literalRuns) continue;
            entry = entryOf(mainTable);
            if (entry < kFirstNonLiteral) {
                literal(entry);
                room--;
                entry = entryOf(mainTable);
                if (entry < kFirstNonLiteral) {
                    literal(entry);
                    room--;
                }
            }
            continue;
        }
        uint32_t value = huff::entryValue(entry);
        if (value >= kLengthValue) {
            uint32_t length = value - kLengthValue + consume(entry);
            uint32_t distanceEntry = entryOf(distanceTable);
            uint32_t distance = huff::entryValue(distanceEntry);
            uint32_t extra = consume(distanceEntry);
            if (distance < kLowOffsetFrom) {
                distance += extra;
            } else {
                if (count < 15) refill();
                distance += extra << 4;
                if (lowRepeats > 0) {
                    lowRepeats--;
                    distance += lastLow;
                } else {
                    uint32_t lowEntry = entryOf(lowOffsetTable);
                    consume(lowEntry);
                    uint32_t low = huff::entryValue(lowEntry);
                    if (low == 16) {
                        lowRepeats = 15;
                        distance += lastLow;
                    } else {
                        distance += low;
                        lastLow = low;
                    }
                }
            }
            length += (distance >= 0x2000) + (distance >= 0x40000);
            rep[3] = rep[2], rep[2] = rep[1], rep[1] = rep[0], rep[0] = distance;
            lastLength = length;
            copy(length, distance);
            continue;
        }
        consume(entry);
        if (value >= kFirstShort) {
            uint32_t n = value - kFirstShort;
            uint32_t distance = kShortBase[n] + 1 + static_cast<uint32_t>(bits >> (64 - kShortBits[n]));
            bits <<= kShortBits[n];
            count -= kShortBits[n];
            rep[3] = rep[2], rep[2] = rep[1], rep[1] = rep[0], rep[0] = distance;
            lastLength = 2;
            win[pos] = win[(pos - distance) & kWindowMask];
            win[(pos + 1) & kWindowMask] = win[(pos + 1 - distance) & kWindowMask];
            pos = (pos + 2) & kWindowMask;
            room -= 2;
            continue;
        }
        if (value >= kFirstRepeat) {
            // Indexed moves instead of branches: the repeat index is hard
            // to predict. Each slot takes its neighbour's old value when the
            // chosen distance lay at or behind it.
            uint32_t k = value - kFirstRepeat;
            uint32_t distance = rep[k];
            rep[3] = rep[3 - (k >= 3)];
            rep[2] = rep[2 - (k >= 2)];
            rep[1] = rep[1 - (k >= 1)];
            rep[0] = distance;
            uint32_t lengthEntry = entryOf(repeatLengthTable);
            uint32_t length = huff::entryValue(lengthEntry) + consume(lengthEntry);
            lastLength = length;
            copy(length, distance);
            continue;
        }
        if (value == kRepeatLast) {
            if (lastLength != 0) copy(lastLength, rep[0]);
            continue;
        }
        stop = value == kEndOfBlock ? LzStop::EndOfBlock : LzStop::FilterRecord;
        break;
    } while (next <= nextLimit && room >= 0);

    int64_t consumed = next * 8 - count;
    input.bytePos = static_cast<int32_t>(consumed >> 3);
    input.bitPos = static_cast<uint32_t>(consumed & 7);
    putPos = pos;
    std::copy(rep, rep + 4, recentDistances);
    lastMatchLength = lastLength;
    lastLowOffset = lastLow;
    lowOffsetRepeats = lowRepeats;
    return stop;
}
