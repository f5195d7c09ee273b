/*
 * Tests the Huffman table builder and symbol decoder against a plain statement of the decode rule.
 * `decodeBits` builds a table from code lengths, reads the given bytes MSB-first through a
 * `BitReader`, and returns the symbol and the bits consumed. The edge-case table and the
 * typical-code test check fixed results. The randomized test compares `decodeFromBits` with
 * `referenceDecode` over every 16-bit window. The `BitReader` test pins peeking, skipping,
 * alignment and zero reads past the data.
 */
#include "unpack/huffman.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/bit_reader.h"

namespace {

// The decode rule in its plain form: smallest L in 1..14 with v < limits[L],
// else 15; index clamped to 0.
uint32_t referenceDecode(const HuffTable& t, uint32_t bits, uint32_t& length) {
    // The lowest window bit is cleared, so at most 15 bits take part in the limit comparisons.
    uint32_t v = bits & 0xFFFE;
    uint32_t l = 1;
    while (l < 15 && v >= t.limits[l]) l++;
    // The offset of v above the previous limit, shifted right by 16 - l, counts codes of length l
    // before this one. For lengths 2,2,2,3,3 and bits 110, v = 0xC000, l = 3, and the index is 3 +
    // 0 = 3.
    uint32_t index = t.firstIndex[l] + ((v - t.limits[l - 1]) >> (16 - l));
    if (index >= t.symbolCount) index = 0;
    length = l;
    return t.symbols[index];
}

struct Decoded {
    // `consumed` is a bit count from the start of the stream.
    uint32_t symbol, consumed;
};

Decoded decodeBits(const std::vector<uint8_t>& lengths, std::vector<uint8_t> stream) {
    HuffTable table;
    buildHuffTable(lengths.data(), static_cast<uint32_t>(lengths.size()), table);
    BitReader reader;
    // Resizing pads short fixtures with zero bytes, so every case reads from at least eight bytes.
    stream.resize(8);
    reader.load(stream.data(), stream.size());
    uint32_t symbol = decodeSymbol(reader, table);
    // Starting from position 0, the byte and bit position together give the number of bits the
    // decode used.
    return {symbol, static_cast<uint32_t>(reader.bytePos * 8 + reader.bitPos)};
}

TEST(BitReader, PeekSkipAndFields) {
    BitReader r;
    const uint8_t data[] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
    r.load(data, sizeof data);
    EXPECT_EQ(r.peekBits(), 0xA53Cu);
    r.skipBits(0);
    EXPECT_EQ(r.bytePos, 0);
    EXPECT_EQ(r.bitPos, 0u);
    EXPECT_EQ(r.readBits(3), 5u);     // 101
    EXPECT_EQ(r.peekBits(), 0x29E7u);  // 0 0101 0011 1100 111
    r.skipBits(4);                     // bitPos 7
    r.skipBits(16);                    // 16 bits from bitPos 7: two bytes on, still bit 7
    EXPECT_EQ(r.bytePos, 2);
    EXPECT_EQ(r.bitPos, 7u);
    r.alignToByte();
    EXPECT_EQ(r.bytePos, 3);
    EXPECT_EQ(r.bitPos, 0u);
    EXPECT_EQ(r.readBits(16), 0x0180u);
    EXPECT_EQ(r.peekBits(), 0u);  // past the loaded bytes: zeros
}

TEST(HuffTable, EdgeCasesOfTheDecodeRule) {
    // Lengths 1..15 with a second code of the largest length fill the code space exactly, so both
    // sets are complete codes.
    std::vector<uint8_t> complete15(16), complete14(15);
    for (int i = 0; i < 15; i++) complete15[i] = static_cast<uint8_t>(i + 1);
    complete15[15] = 15;
    for (int i = 0; i < 14; i++) complete14[i] = static_cast<uint8_t>(i + 1);
    complete14[14] = 14;
    std::vector<uint8_t> one(20);
    one[5] = 1;
    std::vector<uint8_t> highNibble = {0x12, 0x12, 0x11};  // counts as 2, 2, 1

    struct Case {
        const char* what;
        std::vector<uint8_t> lengths;
        std::vector<uint8_t> bits;
        Decoded want;
    } cases[] = {
        {"all lengths zero: 15 bits, symbol 0", std::vector<uint8_t>(20), {0x12, 0x34}, {0, 15}},
        {"single code, bit 0", one, {0x00, 0x00}, {5, 1}},
        {"single code, bit 1 then zeros: cleared symbols entry", one, {0x80, 0x00}, {0, 15}},
        {"single code, all ones: clamped index gives the coded symbol", one, {0xFF, 0xFF}, {5, 15}},
        {"15-bit code, all ones", complete15, {0xFF, 0xFF}, {15, 15}},
        {"15-bit code, 0", complete15, {0x00, 0x00}, {0, 1}},
        {"14-bit code, all ones plus a 1 bit", complete14, {0xFF, 0xFF}, {14, 14}},
        {"14-bit code, 13 ones then 0", complete14, {0xFF, 0xF8}, {13, 14}},
        {"high nibble ignored: 0 is symbol 2", highNibble, {0x00, 0x00}, {2, 1}},
        {"high nibble ignored: 11 is symbol 1", highNibble, {0xC0, 0x00}, {1, 2}},
    };
    for (const Case& c : cases) {
        Decoded got = decodeBits(c.lengths, c.bits);
        EXPECT_EQ(got.symbol, c.want.symbol) << c.what;
        EXPECT_EQ(got.consumed, c.want.consumed) << c.what;
    }
}

// The quick table must agree with the plain rule for every 16-bit window,
// for complete, incomplete and over-full length sets alike.
TEST(HuffTable, QuickTableAgreesWithTheLimitWalk) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; round++) {
        // The rounds cycle through table sizes 299, 20 and 60 and maximum lengths 1..15. Random
        // lengths therefore give complete, incomplete and over-full sets.
        uint32_t n = round % 3 == 0 ? 299 : round % 3 == 1 ? 20 : 60;
        std::vector<uint8_t> lengths(n);
        int maxLength = 1 + round % 15;
        // About one length in three is zero, meaning that symbol has no code.
        for (auto& l : lengths) l = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(1 + rng() % maxLength);
        HuffTable table;
        buildHuffTable(lengths.data(), n, table);
        for (uint32_t v = 0; v < 0x10000; v++) {
            uint32_t wantLength, gotLength;
            uint32_t want = referenceDecode(table, v, wantLength);
            uint32_t got = decodeFromBits(table, v, gotLength);
            ASSERT_EQ(got, want) << "round " << round << " v " << v;
            ASSERT_EQ(gotLength, wantLength) << "round " << round << " v " << v;
        }
    }
}

TEST(HuffTable, LimitsOfATypicalCode) {
    // Lengths 2, 2, 2, 3, 3: codes 00 01 10 110 111.
    const uint8_t lengths[] = {2, 2, 2, 3, 3};
    HuffTable t;
    buildHuffTable(lengths, 5, t);
    // No code has length 1, so limits[1] is 0. The three 2-bit codes span 3 * 0x4000 = 0xC000 of
    // the window.
    EXPECT_EQ(t.limits[1], 0u);
    EXPECT_EQ(t.limits[2], 0xC000u);
    EXPECT_EQ(t.limits[3], 0xFFFFu);  // 0x10000 clamped
    EXPECT_EQ(t.firstIndex[3], 3u);
    // 0xE0 begins with 111. Its offset above limits[2] is 0x2000, which shifted right by 13 gives
    // 1, so the index is 3 + 1 = 4.
    EXPECT_EQ(decodeBits({2, 2, 2, 3, 3}, {0xC0}).symbol, 3u);
    EXPECT_EQ(decodeBits({2, 2, 2, 3, 3}, {0xE0}).symbol, 4u);
}

}  // namespace
