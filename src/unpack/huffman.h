#pragma once
// Canonical Huffman decode tables built from code lengths.
//
// The decode rule is fixed by the stream format: the code length of a 16-bit
// window v (lowest bit cleared) is the smallest L in 1..14 with v < limits[L],
// else 15, and the symbol is symbols[firstIndex[L] + ((v - limits[L-1]) >>
// (16 - L))], index clamped to 0. Incomplete and over-full length sets are
// legal and decode by that rule too. For speed every 10-bit prefix whose code
// length is at most 10 is resolved by one lookup in `quick`; longer codes
// fall back to the limit walk. The quick table is filled from the same limits
// and symbols, so both paths give the same result for every bit pattern.
#include <cstdint>

#include "unpack/bit_reader.h"

struct HuffTable {
    static constexpr uint32_t kMaxSymbols = 299;  // the largest alphabet (main table)
    static constexpr uint32_t kQuickBits = 10;
    static constexpr uint32_t kSymbolMask = 0x1FF;  // quick entry: length << 9 | symbol
    static constexpr uint32_t kLengthShift = 9;

    uint32_t symbolCount = 0;
    uint32_t limits[16] = {};
    uint32_t firstIndex[16] = {};
    uint16_t quick[1u << kQuickBits] = {};  // 0: the code is longer than kQuickBits
    uint16_t symbols[kMaxSymbols] = {};
};

// count <= HuffTable::kMaxSymbols; only the low 4 bits of each length count.
void buildHuffTable(const uint8_t* lengths, uint32_t count, HuffTable& table);

// Code lengths above kQuickBits: resolves the symbol of the 16-bit window
// `bits` and stores its code length.
uint32_t decodeLongCode(const HuffTable& table, uint32_t bits, uint32_t& length);

// Symbol and code length of the 16-bit window `bits` (first bit in bit 15).
inline uint32_t decodeFromBits(const HuffTable& table, uint32_t bits, uint32_t& length) {
    uint32_t entry = table.quick[bits >> (16 - HuffTable::kQuickBits)];
    if (entry != 0) {
        length = entry >> HuffTable::kLengthShift;
        return entry & HuffTable::kSymbolMask;
    }
    return decodeLongCode(table, bits, length);
}

// Consumes one code from reader and returns its symbol.
inline uint32_t decodeSymbol(BitReader& reader, const HuffTable& table) {
    uint32_t length;
    uint32_t symbol = decodeFromBits(table, reader.peekBits(), length);
    reader.skipBits(length);
    return symbol;
}
