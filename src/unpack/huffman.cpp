#include "unpack/huffman.h"

#include <algorithm>

// Limits are left-aligned in a 16-bit code space. A limit clamped to 0xFFFF
// behaves like 0x10000 because decoded windows have their lowest bit cleared;
// the quick table works with that effective value.
static uint32_t effectiveLimit(uint32_t limit) { return limit >= 0xFFFF ? 0x10000 : limit; }

namespace huff {

namespace {
// Not constexpr, so that the table is built once at run time: the installer
// module carries the loop instead of its 1.2 KB.
struct PlainInfo {
    uint32_t info[kMaxSymbols];
    PlainInfo() {
        for (uint32_t i = 0; i < kMaxSymbols; i++) info[i] = symbolInfo(i, 0);
    }
};
}  // namespace

const uint32_t* plainInfo() {
    static const PlainInfo table;
    return table.info;
}

}  // namespace huff

void buildHuffTable(const uint8_t* lengths, uint32_t count, HuffTable& table, const uint32_t* info) {
    uint32_t lengthCount[16] = {};
    for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;

    table.limits[0] = 0;
    table.firstIndex[0] = 0;
    uint32_t code = 0;
    for (uint32_t length = 1; length < 16; length++) {
        code = 2 * (code + lengthCount[length]);
        uint32_t limit = code << (15 - length);
        table.limits[length] = std::min<uint32_t>(limit, 0xFFFF);
        table.firstIndex[length] = table.firstIndex[length - 1] + lengthCount[length - 1];
    }

    uint32_t next[16];
    std::copy(table.firstIndex, table.firstIndex + 16, next);
    std::fill(table.symbols, table.symbols + count, 0);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t length = lengths[i] & 15;
        if (length != 0) table.symbols[next[length]++] = static_cast<uint16_t>(i);
    }
    table.symbolCount = count;
    table.info = info != nullptr ? info : huff::plainInfo();

    // Quick table: every 10-bit prefix below the limit of length 10 has a code
    // of at most 10 bits, fully determined by the prefix (all limits up to
    // length 10 are multiples of 2^6). The rest stay 0 and take the long walk.
    // Limits never decrease, and each length starts where the previous one
    // ended, on a boundary of its own code size: its prefixes fall into
    // aligned runs of 2^(10 - length), one run per code, filled whole.
    constexpr uint32_t shift = 16 - HuffTable::kQuickBits;
    uint32_t prefix = 0;
    for (uint32_t length = 1; length <= HuffTable::kQuickBits; length++) {
        uint32_t end = effectiveLimit(table.limits[length]) >> shift;
        uint32_t run = 1u << (HuffTable::kQuickBits - length);
        for (uint32_t index = table.firstIndex[length]; prefix < end; prefix += run, index++) {
            uint32_t entry = table.info[table.symbols[index < count ? index : 0]] + length;
            std::fill_n(table.quick + prefix, run, entry);
        }
    }
    std::fill(table.quick + prefix, table.quick + (1u << HuffTable::kQuickBits), 0);
}

uint32_t decodeLongEntry(const HuffTable& table, uint32_t bits) {
    uint32_t v = bits & 0xFFFE;
    // The quick table covers every window below limits[10].
    uint32_t l = HuffTable::kQuickBits + 1;
    while (l < 15 && v >= table.limits[l]) l++;
    uint32_t index = table.firstIndex[l] + ((v - table.limits[l - 1]) >> (16 - l));
    if (index >= table.symbolCount) index = 0;
    return table.info[table.symbols[index]] + l;
}
