#pragma once
// Canonical Huffman decode tables built from code lengths.
//
// The decode rule is fixed by the stream format: the code length of a 16-bit
// window v (lowest bit cleared) is the smallest L in 1..14 with v < limits[L],
// else 15, and the symbol is symbols[firstIndex[L] + ((v - limits[L-1]) >>
// (16 - L))], index clamped to 0. Incomplete and over-full length sets are
// legal and decode by that rule too.
//
// For speed every 10-bit prefix whose code length is at most 10 is resolved
// by one lookup in `quick`; longer codes fall back to the limit walk. Both
// give the same result for every bit pattern. A decode yields an entry that
// carries what the LZ loop needs next in one word: a value chosen per symbol
// by the table's owner (a literal, a length or distance base, or just the
// symbol), the number of extra bits that follow the code, and the number of
// bits the code and its extra bits take together, so that one shift consumes
// both.
#include <cstdint>

#include "unpack/bit_reader.h"

namespace huff {

// entry = value << 10 | extraBits << 6 | totalBits; totalBits = 0 marks an
// empty quick slot (every code is at least one bit long). Bit 5 stays clear,
// so entry & 63 is the bit count itself: a shift by it needs no masking on
// processors whose shifts take the count modulo 64.
constexpr uint32_t kValueShift = 10;
constexpr uint32_t kExtraShift = 6;
constexpr uint32_t kExtraMask = 15;
constexpr uint32_t kTotalMask = 63;

// What a symbol decodes to before its code length is added.
constexpr uint32_t symbolInfo(uint32_t value, uint32_t extraBits) {
    return value << kValueShift | extraBits << kExtraShift | extraBits;
}
constexpr uint32_t entryValue(uint32_t entry) { return entry >> kValueShift; }
constexpr uint32_t entryExtraBits(uint32_t entry) { return (entry >> kExtraShift) & kExtraMask; }
constexpr uint32_t entryTotalBits(uint32_t entry) { return entry & kTotalMask; }

// The largest alphabet (the main table).
constexpr uint32_t kMaxSymbols = 299;

// The info of tables whose symbols decode to themselves (kMaxSymbols
// entries), computed at the first call rather than stored in the program.
const uint32_t* plainInfo();

}  // namespace huff

struct HuffTable {
    static constexpr uint32_t kMaxSymbols = huff::kMaxSymbols;
    static constexpr uint32_t kQuickBits = 10;

    uint32_t symbolCount = 0;
    uint32_t limits[16] = {};
    uint32_t firstIndex[16] = {};
    uint32_t quick[1u << kQuickBits] = {};  // entries; 0: the code is longer than kQuickBits
    uint16_t symbols[kMaxSymbols] = {};
    // huff::symbolInfo of each symbol, as given to buildHuffTable; a table
    // not built yet decodes every code to symbol 0, as an all-zero one did.
    const uint32_t* info = huff::plainInfo();
};

// count <= HuffTable::kMaxSymbols; only the low 4 bits of each length count.
// info gives each symbol's huff::symbolInfo and is kept, not copied (the
// owners pass constant tables); without it a symbol decodes to itself with
// no extra bits. Extra bits are at most 15, so the total bits of
// an entry (code and extra bits) stay below 32.
void buildHuffTable(const uint8_t* lengths, uint32_t count, HuffTable& table, const uint32_t* info = nullptr);

// Codes longer than kQuickBits: the entry of the 16-bit window `bits`.
uint32_t decodeLongEntry(const HuffTable& table, uint32_t bits);

// The entry of the 16-bit window `bits` (first bit in bit 15).
inline uint32_t decodeHuffEntry(const HuffTable& table, uint32_t bits) {
    uint32_t entry = table.quick[bits >> (16 - HuffTable::kQuickBits)];
    return entry != 0 ? entry : decodeLongEntry(table, bits);
}

// Value and code length (extra bits not included) of the 16-bit window.
inline uint32_t decodeFromBits(const HuffTable& table, uint32_t bits, uint32_t& length) {
    uint32_t entry = decodeHuffEntry(table, bits);
    length = huff::entryTotalBits(entry) - huff::entryExtraBits(entry);
    return huff::entryValue(entry);
}

// Consumes one code (not its extra bits) from reader and returns its value.
inline uint32_t decodeSymbol(BitReader& reader, const HuffTable& table) {
    uint32_t length;
    uint32_t value = decodeFromBits(table, reader.peekBits(), length);
    reader.skipBits(length);
    return value;
}
