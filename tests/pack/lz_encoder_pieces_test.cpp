// The encoder's building blocks on their own: Huffman code lengths, the
// slot arithmetic of the LZ alphabet, filter record framing, the parser's
// prices for a block being gathered.
#include <gtest/gtest.h>

#include <vector>

#include "pack/huffman_builder.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_encoder.h"
#include "pack/lz_symbols.h"

namespace {

// Kraft sum scaled by 2^15: exactly 2^15 for a complete prefix code.
uint32_t kraft(const std::vector<uint8_t>& lengths) {
    uint32_t sum = 0;
    for (uint8_t l : lengths)
        if (l) sum += 1u << (15 - l);
    return sum;
}

uint64_t codedBits(const std::vector<uint32_t>& f, const std::vector<uint8_t>& l) {
    uint64_t bits = 0;
    for (size_t i = 0; i < f.size(); ++i) bits += uint64_t(f[i]) * l[i];
    return bits;
}

}  // namespace

TEST(HuffmanBuilder, LengthsAreCompleteOptimalAndLimited) {
    struct Case {
        const char* label;
        std::vector<uint32_t> freqs;
        int maxLength;
        std::vector<uint8_t> expected;  // empty: check only completeness and the limit
        uint64_t expectedBits;          // 0: not checked
    };
    std::vector<uint32_t> fibonacci = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181};
    std::vector<uint32_t> many(299, 0);
    for (size_t i = 0; i < many.size(); ++i) many[i] = uint32_t(1 + (i * 7919) % 1000);
    std::vector<Case> cases = {
        {"two symbols", {5, 9}, 15, {1, 1}, 14},
        {"zeros are skipped", {0, 3, 0, 3, 0}, 15, {0, 1, 0, 1, 0}, 6},
        {"skewed", {1, 1, 2, 4}, 15, {3, 3, 2, 1}, 0},
        {"equal four", {7, 7, 7, 7}, 15, {2, 2, 2, 2}, 0},
        // Unlimited, Fibonacci frequencies go 18 deep: the limit must move
        // codes up and still leave a complete code.
        {"fibonacci limited", fibonacci, 15, {}, 0},
        {"fibonacci limited to 7", fibonacci, 7, {}, 0},
        {"limit raised to fit 299 symbols", many, 5, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> lengths(c.freqs.size());
        int longest = buildCodeLengths(c.freqs.data(), int(c.freqs.size()), c.maxLength, lengths.data());
        EXPECT_EQ(kraft(lengths), 1u << 15);
        int limit = c.maxLength;
        int used = 0;
        for (uint32_t f : c.freqs) used += f != 0;
        while ((1 << limit) < used) ++limit;
        for (size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_LE(lengths[i], limit);
            EXPECT_EQ(lengths[i] != 0, c.freqs[i] != 0) << "symbol " << i;
            EXPECT_LE(lengths[i], longest);
        }
        if (!c.expected.empty()) {
            EXPECT_EQ(lengths, c.expected);
        }
        if (c.expectedBits) {
            EXPECT_EQ(codedBits(c.freqs, lengths), c.expectedBits);
        }
    }
}

TEST(HuffmanBuilder, DegenerateAlphabets) {
    uint32_t none[3] = {0, 0, 0};
    uint8_t lengths[3] = {9, 9, 9};
    EXPECT_EQ(buildCodeLengths(none, 3, 15, lengths), 0);
    EXPECT_EQ(lengths[0] | lengths[1] | lengths[2], 0);
    uint32_t one[3] = {0, 0, 42};
    EXPECT_EQ(buildCodeLengths(one, 3, 15, lengths), 1);
    EXPECT_EQ(lengths[2], 1);
    EXPECT_EQ(lengths[0] | lengths[1], 0);
}

TEST(HuffmanBuilder, CanonicalCodesFollowLengthThenSymbol) {
    // Lengths 2,1,3,3 -> symbol 1 gets 0, symbol 0 gets 10, symbols 2 and 3 get 110 and 111.
    uint8_t lengths[4] = {2, 1, 3, 3};
    uint16_t codes[4];
    assignCanonicalCodes(lengths, 4, codes);
    EXPECT_EQ(codes[1], 0b0);
    EXPECT_EQ(codes[0], 0b10);
    EXPECT_EQ(codes[2], 0b110);
    EXPECT_EQ(codes[3], 0b111);
}

TEST(LzSymbols, SlotsMatchTheirBaseTables) {
    for (uint32_t v = 0; v < 256; ++v) {
        int slot = lz::lengthSlot(v);
        ASSERT_GE(v, lz::kLengthBase[slot]);
        ASSERT_LT(v, uint32_t(lz::kLengthBase[slot]) + (1u << lz::kLengthBits[slot])) << v;
    }
    for (uint32_t d = 1; d <= 256; ++d) {
        int slot = lz::shortSlot(d);
        ASSERT_GE(d - 1, lz::kShortBase[slot]);
        ASSERT_LT(d - 1, uint32_t(lz::kShortBase[slot]) + (1u << lz::kShortBits[slot])) << d;
    }
    // Every slot boundary and its neighbours, then a sweep.
    std::vector<uint32_t> probes;
    for (int s = 0; s < lz::kDistanceSymbols; ++s) {
        uint32_t b = lz::kDistanceSlots.base[s];
        probes.insert(probes.end(), {b, b + 1, b + (1u << lz::kDistanceSlots.bits[s]) - 1});
    }
    for (uint32_t x = 0; x < lz::kMaxDistance; x += 997) probes.push_back(x);
    for (uint32_t x : probes) {
        if (x >= lz::kMaxDistance) continue;
        int slot = lz::distanceSlot(x);
        ASSERT_GE(x, lz::kDistanceSlots.base[slot]) << x;
        ASSERT_LT(x - lz::kDistanceSlots.base[slot], 1u << lz::kDistanceSlots.bits[slot]) << x;
    }
    EXPECT_EQ(lz::kDistanceSlots.base[33], 98304u);
    EXPECT_EQ(lz::kDistanceSlots.base[48], 1048576u);
    EXPECT_EQ(lz::kDistanceSlots.base[59], 3932160u);
}

// The open block's counts move the last tables' prices: nothing counted
// leaves them as they are; a symbol counted often gets cheaper than its old
// length, one never counted dearer, and each table is judged on its own.
TEST(LzPrices, BlendMovesTowardsTheOpenBlock) {
    LzPrices tables;
    tables.setDefaults();  // literals 8 bits, other main symbols 9, distances 6
    LzHistogram counts;
    counts.clear();
    LzPrices out;
    blendPrices(tables, counts, 2048, out);
    for (int i = 0; i < lz::kMainSymbols; ++i) EXPECT_EQ(out.main[i], tables.main[i]) << i;
    EXPECT_EQ(out.literalAverage, tables.literalAverage);

    counts.main['e'] = 20000;
    counts.main['z'] = 100;
    counts.distance[3] = 5000;
    blendPrices(tables, counts, 2048, out);
    EXPECT_LT(out.main['e'], 16 * 2);           // most of the block: about 1 bit
    EXPECT_GT(out.main['a'], tables.main['a']);  // never seen in the block
    EXPECT_LT(out.main['e'], out.main['z']);
    EXPECT_LT(out.literalAverage, tables.literalAverage);
    EXPECT_EQ(out.distance[3], 16);  // the only distance counted: no Huffman code is under a bit
    EXPECT_GT(out.distance[4], tables.distance[4]);
    for (int i = 0; i < lz::kRepeatLengthSymbols; ++i) EXPECT_EQ(out.repeatLength[i], tables.repeatLength[i]);
}

TEST(LzEncoderApi, FilterRecordFraming) {
    struct Case {
        size_t bodySize;
        std::vector<uint8_t> head;  // flags byte and length bytes
    };
    std::vector<Case> cases = {
        {1, {0x80}},             // length code 0: 1 byte
        {6, {0x85}},             // length code 5: 6 bytes
        {7, {0x86, 0x00}},       // code 6: 7 + 0
        {262, {0x86, 0xFF}},     // code 6: 7 + 255
        {263, {0x87, 0x01, 0x07}},  // code 7: 16-bit length
        {65535, {0x87, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> body(c.bodySize, 0x5A);
        GrowArray<uint8_t> out;
        ASSERT_TRUE(appendFilterRecord(0x83, body.data(), body.size(), out)) << c.bodySize;  // low bits replaced
        ASSERT_EQ(out.size(), c.head.size() + c.bodySize);
        EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + c.head.size()), c.head) << c.bodySize;
    }
    GrowArray<uint8_t> out;
    uint8_t byte = 0;
    EXPECT_FALSE(appendFilterRecord(0x80, &byte, 0, out));
    std::vector<uint8_t> huge(65536);
    EXPECT_FALSE(appendFilterRecord(0x80, huge.data(), huge.size(), out));
    EXPECT_EQ(out.size(), 0u);

    // The encoder takes only sizes a record can have: a flags byte and a body.
    LzEncoder encoder;
    GrowArray<uint8_t> packed;
    encoder.beginEntry(packed, false);
    EXPECT_FALSE(encoder.addFilterRecord(huge.data(), 1));
    EXPECT_FALSE(encoder.addFilterRecord(huge.data(), LzEncoder::kMaxFilterRecord + 1));
    EXPECT_EQ(encoder.stats().filterRecords, 0u);
}

TEST(LzEncoderApi, HeaderFields) {
    EXPECT_EQ(lzMethodByte(1), 0x31);
    EXPECT_EQ(lzMethodByte(5), 0x35);
    EXPECT_EQ(lzMethodByte(9), 0x35);
    EXPECT_EQ(lzDictionaryFlags(0x10000), 0x00);
    EXPECT_EQ(lzDictionaryFlags(0x100000), 0x80);
    EXPECT_EQ(lzDictionaryFlags(0x400000), 0xC0);
}

// An empty entry, bit by bit: the smallest complete stream the encoder
// writes, worked out by hand.
//   00                header: LZ block, lengths absolute
//   code-length table lengths, 4 bits each:
//     0000            symbol 0: no code
//     0010            symbol 1: 2 bits
//     1111 1110       15 + 14: symbols 2..17 have no code (14 + 2 zeros)
//     0010            symbol 18: 2 bits
//     0001            symbol 19: 1 bit  -> codes 19 = 0, 1 = 10, 18 = 11
//   the 404 lengths:
//     0 1111111       19: 11 + 127 = 138 zeros (literals 0..137)
//     0 1101011       19: 11 + 107 = 118 zeros (literals 138..255)
//     10              1: symbol 256 has a 1-bit code
//     0 1111111       19: 138 zeros (257..394)
//     11 110          18: 3 + 6 = 9 zeros (395..403)
//   0                 code 256: end of block
//   00                end of the entry's data, tables kept for a solid successor
//   0000              padding
TEST(LzEncoderApi, EmptyEntryBitByBit) {
    GrowArray<uint8_t> out;
    compressLz(nullptr, 0, LzEncoderOptions{}, out);
    std::vector<uint8_t> expected = {0x00, 0xBF, 0x88, 0x5F, 0xDA, 0xE7, 0xFF, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + out.size()), expected);
}
