// Standard filters run natively on VM memory: table of hand-made fixtures,
// the long-block limits, and hostile register values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void putWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// VM memory prepared as a run finds it: the block at 0, the byte after it
// (`after`), the output words holding block length and position 0.
struct Memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kVmMemorySize + kVmSpareBytes, 0xCC);

    Bytes run(uint32_t kind, const Bytes& block, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r6 = 0,
              int after = -1) {
        std::memcpy(bytes.data(), block.data(), block.size());
        if (after >= 0) bytes[block.size()] = uint8_t(after);
        putWord(&bytes[kVmOutputSizeAddress], uint32_t(block.size()));
        putWord(&bytes[kVmOutputPositionAddress], 0);
        uint32_t regs[8] = {r0, r1, 0, 0x3C000, uint32_t(block.size()), 0, r6, kVmMemorySize};
        runStandardFilter(kind, bytes.data(), regs);
        uint32_t pos = word(&bytes[kVmOutputPositionAddress]), size = word(&bytes[kVmOutputSizeAddress]);
        return Bytes(bytes.begin() + pos, bytes.begin() + pos + size);
    }
};

struct Case {
    const char* name;
    uint32_t kind, r0, r1, r6;
    Bytes block;
    Bytes expected;
    int after = -1;
};

const Case kCases[] = {
    {"x86 relative call becomes absolute", 1, 0, 0, 0x1000, {0xE8, 0x10, 0, 0, 0, 0x90}, {0xE8, 0x0F, 0xF0, 0xFF, 0xFF, 0x90}},
    {"x86 negative in range", 1, 0, 0, 0x1000, {0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x90}, {0xE8, 0xFF, 0xFF, 0xFF, 0x00, 0x90}},
    {"x86 address 0x1000000 stays", 1, 0, 0, 0x1000, {0xE8, 0, 0, 0, 1, 0x90}, {0xE8, 0, 0, 0, 1, 0x90}},
    {"x86 negative below the start stays", 1, 0, 0, 0x1000, {0xE8, 0, 0xE0, 0xFF, 0xFF, 0x90}, {0xE8, 0, 0xE0, 0xFF, 0xFF, 0x90}},
    {"x86 marker in the last four bytes", 1, 0, 0, 0, {0, 0, 0xE8, 1, 0, 0}, {0, 0, 0xE8, 1, 0, 0}},
    {"x86 block of four bytes", 1, 0, 0, 0, {0xE8, 1, 0, 0}, {0xE8, 1, 0, 0}},
    {"x86 kind 1 ignores E9", 1, 0, 0, 0, {0xE9, 9, 0, 0, 0, 0}, {0xE9, 9, 0, 0, 0, 0}},
    {"x86 kind 2 converts E9", 2, 0, 0, 0, {0xE9, 9, 0, 0, 0, 0}, {0xE9, 8, 0, 0, 0, 0}},
    // The field after a marker is skipped: its E8 is not a marker.
    {"x86 field is not scanned", 1, 0, 0, 0, {0xE8, 0xE8, 0, 0, 0, 0xE8, 5, 0, 0, 0, 0},
     {0xE8, 0xE7, 0, 0, 0, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
    // Channel 0 takes 01 02 -> FF FD at offsets 0, 2; channel 1 takes 03 04 -> FD F9.
    {"delta two channels", 6, 2, 0, 0, {1, 2, 3, 4}, {0xFF, 0xFD, 0xFD, 0xF9}},
    {"delta no channels", 6, 0, 0, 0, {1, 2}, {0xCC, 0xCC}},
    {"delta channels beyond the block", 6, 0x7FFFFFFF, 0, 0, {1, 2}, {0xFF, 0xFE}},
    {"text case", 7, 0, 0, 0, {0x41, 2, 0x62, 2, 2, 0x43}, {0x41, 0x42, 2, 0x43}},
    // A final 2 escapes the byte after the block, which by then holds the
    // first output byte (0x41): 0x41 - 32.
    {"text case escape at the end takes the next byte", 7, 0, 0, 0, {0x41, 2}, {0x41, 0x21}, 0x61},
    // width 6 > every i: each channel predicted from its previous byte alone;
    // then green (out[1], out[4]) is added to its two neighbours.
    {"rgb left prediction and green", 4, 9, 0, 0, {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA},
     {0x04, 0x03, 0x08, 0x0A, 0x07, 0x12}},
    // Channel 0 at 0, 3, 6, 9 with width 6: out 10, 20, 5; at 9 up = 3:
    // left 5, up 20, up-left 10 -> p = 15, pa 10, pb 5, pc 5: predicts up (20).
    // Channel 1 at 1, 4, 7, 10: out 30, 10, 20; at 10: left 20, up 10,
    // up-left 30 -> p = 0, pa 20, pb 10, pc 30: predicts up (10); the last
    // byte 0xFB makes 15. Channel 2 all zero. first = 12: no green step.
    {"rgb paeth", 4, 9, 12, 0,
     {0xF6, 0xF6, 0x0F, 0x00, 0xE2, 0x14, 0xF6, 0xFB, 0, 0, 0, 0},
     {10, 30, 0, 20, 10, 0, 5, 20, 0, 20, 15, 0}},
    // First samples: the predictor is the previous byte until the first
    // adaptation at sample 32 can change a weight.
    {"audio first samples", 5, 1, 0, 0, {0xFF, 0xFF, 0x01, 0x00}, {1, 2, 1, 1}},
    // Grouped input: channel 0 takes FF 01, channel 1 takes FE 02.
    {"audio two channels", 5, 2, 0, 0, {0xFF, 0x01, 0xFE, 0x02}, {1, 2, 0, 0}},
    {"kind 0 does nothing", 0, 0, 0, 0, {1, 2, 3}, {1, 2, 3}},
    {"kind 8 does nothing", 8, 0, 0, 0, {1, 2, 3}, {1, 2, 3}},
};

TEST(StandardFilters, Fixtures) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Memory m;
        EXPECT_EQ(m.run(c.kind, c.block, c.r0, c.r1, c.r6, c.after), c.expected);
    }
}

// Bit helpers written bit by bit, independent of the filter's word access.
uint32_t getBits(const Bytes& b, uint32_t at, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; i++) v |= uint32_t((b[(at + i) / 8] >> ((at + i) % 8)) & 1) << i;
    return v;
}
void setBits(Bytes& b, uint32_t at, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; i++) {
        uint8_t bit = uint8_t(1 << ((at + i) % 8));
        if ((v >> i) & 1) b[(at + i) / 8] |= bit;
        else b[(at + i) / 8] &= uint8_t(~bit);
    }
}

TEST(StandardFilters, Ia64Branches) {
    // Three bundles are examined in a 64-byte block (pos < 43): template
    // 0x10 (slot 2 only), 0x0F (below 16: none), 0x14 (mask 0: none).
    Bytes block(64);
    for (size_t i = 0; i < block.size(); i++) block[i] = uint8_t(i * 37 + 11);
    block[0] = (block[0] & 0xE0) | 0x10;
    block[16] = (block[16] & 0xE0) | 0x0F;
    block[32] = (block[32] & 0xE0) | 0x14;
    for (uint32_t slot = 0; slot < 3; slot++) {
        uint32_t start = 41 * slot + 5;
        for (uint32_t bundle = 0; bundle < 48; bundle += 16) {
            Bytes one(block.begin() + bundle, block.begin() + bundle + 16);
            setBits(one, start + 37, 4, 5);
            setBits(one, start + 13, 20, 0x00003 + slot);
            std::copy(one.begin(), one.end(), block.begin() + bundle);
        }
    }
    Bytes first(block.begin(), block.begin() + 16);
    setBits(first, 41 * 1 + 5 + 37, 4, 4);  // slot 1 not a branch anyway (mask 4)

    Memory m;
    Bytes out = m.run(3, block, 0, 0, 0x50);  // bundle number 5
    Bytes expected = block;
    Bytes b0(expected.begin(), expected.begin() + 16);
    setBits(b0, 87 + 13, 20, (0x00005 - 5) & 0xFFFFF);
    std::copy(b0.begin(), b0.end(), expected.begin());
    EXPECT_EQ(out, expected);

    // Slot 2 whose 4-bit field is not 5 stays.
    Bytes other = block;
    Bytes b1(other.begin(), other.begin() + 16);
    setBits(b1, 87 + 37, 4, 6);
    std::copy(b1.begin(), b1.end(), other.begin());
    Memory m2;
    EXPECT_EQ(m2.run(3, other, 0, 0, 0x50), other);

    // Bundle numbers go up by one per bundle and subtract modulo 2^20.
    Bytes two(48);
    for (uint32_t bundle = 0; bundle < 32; bundle += 16) {
        two[bundle] = 0x16;  // mask 7: all slots
        Bytes one(two.begin() + bundle, two.begin() + bundle + 16);
        for (uint32_t slot = 0; slot < 3; slot++) setBits(one, 41 * slot + 5 + 37, 4, 5);
        std::copy(one.begin(), one.end(), two.begin() + bundle);
    }
    Memory m3;
    Bytes got = m3.run(3, two, 0, 0, 0);  // bundles 0 and 1; only pos 0 and 16 < 27
    Bytes g1(got.begin() + 16, got.begin() + 32);
    for (uint32_t slot = 0; slot < 3; slot++) EXPECT_EQ(getBits(g1, 41 * slot + 18, 20), 0xFFFFFu);
    Bytes g0(got.begin(), got.begin() + 16);
    for (uint32_t slot = 0; slot < 3; slot++) EXPECT_EQ(getBits(g0, 41 * slot + 18, 20), 0u);
}

TEST(StandardFilters, LongBlocksAreLeftAlone) {
    struct Limit {
        uint32_t kind, size;
        bool outputAfterBlock;  // position word already set to size
    } limits[] = {{1, 0x3C000, false}, {2, 0x3C000, false}, {3, 0x3C000, false}, {7, 0x1E000, false},
                  {4, 0x1E000, true},  {5, 0x1E000, true},  {6, 0x1E000, true}};
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.kind);
        Memory m;
        Bytes block(l.size, 0xE8);
        for (size_t i = 0; i < block.size(); i += 7) block[i] = 2;
        m.run(l.kind, block, 3, 0, 0);
        EXPECT_EQ(word(&m.bytes[kVmOutputPositionAddress]), l.outputAfterBlock ? l.size : 0u);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), m.bytes.begin()));
        if (l.kind >= 4 && l.kind <= 6) {
            EXPECT_EQ(m.bytes[l.size], 0xCC);  // nothing written after
        }
    }
    // Just under the limit the filters work.
    Memory m;
    Bytes block(0x1E000 - 1, 1);
    EXPECT_EQ(m.run(6, block, 1).front(), 0xFF);
}

TEST(StandardFilters, HostileRegistersStayInsideMemory) {
    // Widths and first columns that no packer writes; the result is not
    // defined, but nothing may be touched outside the VM memory.
    Bytes block(3000);
    for (size_t i = 0; i < block.size(); i++) block[i] = uint8_t(i * 7);
    for (uint32_t r0 : {0u, 1u, 3u, 4u, 0x80000000u, 0xFFFFFFFFu, 100000u})
        for (uint32_t r1 : {0u, 2u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            Memory m;
            Bytes out = m.run(4, block, r0, r1);
            EXPECT_EQ(out.size(), block.size());
        }
    for (uint32_t r0 : {0u, 0x80000000u, 0xFFFFFFFFu, 7u, 2999u, 3000u, 5000u}) {
        Memory m;
        EXPECT_EQ(m.run(5, block, r0).size(), block.size());
        Memory d;
        EXPECT_EQ(d.run(6, block, r0).size(), block.size());
    }
}

}  // namespace
