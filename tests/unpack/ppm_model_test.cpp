// The PPM model memory, the block start, and hand-built PPM streams read
// through the Unpacker, plus round trips from the writer's PPM encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lz_stream_writer.h"
#include "pack/ppm_encoder.h"
#include "support/recording_services.h"
#include "unpack/ppm_model.h"
#include "unpack/sub_allocator.h"
#include "unpack/unpacker.h"

namespace {

// ---- UnitAllocator -------------------------------------------------------

TEST(PpmUnitAllocator, OneMegabyteLayout) {
    TestRun run;
    UnitAllocator a;
    a.reserveModelMemory(1);
    a.resetUnits();
    EXPECT_EQ(a.memorySize, 1048576u);
    EXPECT_EQ(a.unitsBase, 131128u);             // text part: memory - 84 * (memory / 96)
    EXPECT_EQ(a.highUnit - a.lowUnit, 917448u);  // units part, up to the requested end
    EXPECT_EQ(a.highUnit, 1048576u);
    EXPECT_EQ(a.memoryEnd, 1048572u);
    EXPECT_EQ(a.blockSize, 1048584u);
    // The spare unit after the end never reads as a free block.
    EXPECT_EQ(a.base[1048576] | a.base[1048577], 0);

    uint8_t* before = a.base;
    a.reserveModelMemory(1);
    EXPECT_EQ(a.base, before) << "the same size keeps the memory";

    const uint8_t classes[38] = {1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21, 24, 28,  32,  36,  40,  44,  48,  52,
                                 56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};
    EXPECT_EQ(std::memcmp(a.unitsOfClass, classes, 38), 0);
    struct {
        int units, cls;
    } rounding[] = {{1, 0}, {4, 3}, {5, 4}, {13, 8}, {25, 12}, {29, 13}, {127, 37}, {128, 37}};
    for (auto& r : rounding) EXPECT_EQ(a.classOfUnits[r.units - 1], r.cls) << r.units;
}

TEST(PpmUnitAllocator, GapEndsFreeListsSplitsAndTextArea) {
    TestRun run;
    UnitAllocator a;
    a.reserveModelMemory(1);
    a.resetUnits();
    uint32_t gapLow = a.lowUnit, gapHigh = a.highUnit;
    // Contexts from the high end, state arrays from the low end.
    EXPECT_EQ(a.takeContextUnit(), gapHigh - 12);
    EXPECT_EQ(a.takeUnits(5), gapLow);  // class of 6 units
    EXPECT_EQ(a.lowUnit, gapLow + 72);
    // A freed block is reused first by its class.
    a.releaseUnits(gapLow, 5);
    EXPECT_EQ(a.takeUnits(6), gapLow);
    // Growing within a class keeps the block; across classes it moves.
    EXPECT_EQ(a.growBlock(gapLow, 5), gapLow);
    uint32_t moved = a.growBlock(gapLow, 6);
    EXPECT_NE(moved, gapLow);
    EXPECT_EQ(a.takeUnits(6), gapLow) << "the old block went to the free list";

    // Use up the gap, then split: a 128-unit block cut to 1 unit files
    // 124 units in list 36 and 3 in list 2.
    a.takeUnits(128);
    while (a.highUnit - a.lowUnit >= 12) a.takeContextUnit();
    uint32_t big = a.takeUnits(128);
    a.releaseUnits(big, 128);
    a.glueCountdown = 5;  // no merge pass now
    EXPECT_EQ(a.takeContextUnit(), big);
    EXPECT_EQ(a.takeUnits(124), big + 12);
    EXPECT_EQ(a.takeUnits(3), big + 12 + 124 * 12);

    // Nothing free and no gap: the units area takes space from the text area.
    uint32_t unitsBase = a.unitsBase;
    EXPECT_EQ(a.takeUnits(2), unitsBase - 24);
    EXPECT_EQ(a.unitsBase, unitsBase - 24);
    a.textPtr = a.unitsBase - 24;  // exactly the request left: refused
    EXPECT_EQ(a.takeUnits(2), 0u);
    uint32_t below = a.unitsBase - 12;
    EXPECT_EQ(a.takeContextUnit(), below);
}

TEST(PpmUnitAllocator, MergeJoinsNeighboursAndFilesPieces) {
    TestRun run;
    UnitAllocator a;
    a.reserveModelMemory(1);
    a.resetUnits();
    // 300 single units side by side, all freed: the merge makes one block of
    // 300 units, filed as 128 + 128 + 44.
    uint32_t first = a.takeUnits(1);
    for (int i = 1; i < 300; i++) a.takeUnits(1);
    for (int i = 0; i < 300; i++) a.releaseUnits(first + 12 * i, 1);
    a.lowUnit = a.highUnit;  // no gap: the next request must merge
    a.glueCountdown = 0;
    uint32_t r = a.takeUnits(44);
    EXPECT_EQ(r, first + 256 * 12);
    EXPECT_EQ(a.takeUnits(128) + a.takeUnits(128), 2 * first + 128 * 12);

    // 1 + 4 free units side by side make 5, which no class holds: filed as
    // 4 units at the start and 1 after them.
    UnitAllocator b;
    b.reserveModelMemory(1);
    b.resetUnits();
    uint32_t one = b.takeUnits(1), four = b.takeUnits(4);
    b.takeUnits(1);  // in use: the merge stops here
    b.releaseUnits(one, 1);
    b.releaseUnits(four, 4);
    b.lowUnit = b.highUnit;
    b.glueCountdown = 0;
    b.takeUnits(100);  // merges, finds no block that large, takes from the text area
    EXPECT_EQ(b.takeUnits(4), one);
    EXPECT_EQ(b.takeUnits(1), one + 48);
}

// ---- Block start -----------------------------------------------------------

struct Bytes {
    std::vector<uint8_t> data;
    size_t pos = 0;
    static int read(void* self) {
        auto* b = static_cast<Bytes*>(self);
        return b->pos < b->data.size() ? b->data[b->pos++] : (b->pos++, 0);
    }
    PpmByteSource source() { return PpmByteSource{read, this}; }
};

TEST(PpmBlockStart, ParametersFromTheFlags) {
    TestRun run;
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;  // flags, [memory], [escape], 4 coder bytes
        bool ok;
        int order;
        uint8_t escape;
        size_t consumed;
    } cases[] = {
        {"code 1: order 2", {0xA1, 0, 0, 0, 0, 0}, true, 2, 2, 6},
        {"code 15: order 16", {0xAF, 0, 0, 0, 0, 0}, true, 16, 2, 6},
        {"code 16: order 19", {0xB0, 0, 0, 0, 0, 0}, true, 19, 2, 6},
        {"code 31: order 64", {0xBF, 1, 0, 0, 0, 0}, true, 64, 2, 6},
        {"new escape byte", {0xE5, 0, 0x7E, 0, 0, 0, 0}, true, 6, 0x7E, 7},
        {"code 0 releases the model", {0xA0, 0, 0, 0, 0, 0}, false, 0, 2, 6},
    };
    for (auto& c : cases) {
        PpmModel model;
        Bytes in{c.bytes};
        uint8_t escape = 2;
        EXPECT_EQ(model.startPpmBlock(in.source(), escape), c.ok) << c.label;
        EXPECT_EQ(escape, c.escape) << c.label;
        EXPECT_EQ(in.pos, c.consumed) << c.label;
        EXPECT_EQ(model.hasMemory(), c.ok) << c.label;
        if (c.ok) {
            EXPECT_EQ(model.order(), c.order) << c.label;
        }
    }

    // A continuation block needs a model; after order code 0 it has none.
    PpmModel model;
    uint8_t escape = 2;
    Bytes cont{{0x80, 0, 0, 0, 0}};
    EXPECT_FALSE(model.startPpmBlock(cont.source(), escape));
    EXPECT_EQ(cont.pos, 1u);
    Bytes start{{0xA5, 3, 0, 0, 0, 0}};
    ASSERT_TRUE(model.startPpmBlock(start.source(), escape));
    EXPECT_EQ(model.memorySize(), 4u << 20);
    Bytes goOn{{0xC0, 9, 0, 0, 0, 0}};
    EXPECT_TRUE(model.startPpmBlock(goOn.source(), escape));
    EXPECT_EQ(escape, 9);
    EXPECT_EQ(model.order(), 6);
    Bytes release{{0xA0, 0, 0, 0, 0, 0}};
    EXPECT_FALSE(model.startPpmBlock(release.source(), escape));
    Bytes again{{0x80, 0, 0, 0, 0}};
    EXPECT_FALSE(model.startPpmBlock(again.source(), escape));
    EXPECT_EQ(model.decodePpmChar(), -1);
}

TEST(PpmBlockStart, UnobtainableMemoryIsFatal) {
    TestRun run;
    PpmModel model;
    uint8_t escape = 2;
    // 256 MB is the most a block can ask for; it is refused when the
    // allocation fails (exercised by the fuzzer under a memory limit); here
    // it must simply work or end with code 8, never crash.
    Bytes in{{0xA5, 255, 0, 0, 0, 0}};
    try {
        EXPECT_TRUE(model.startPpmBlock(in.source(), escape));
        EXPECT_EQ(model.memorySize(), 256u << 20);
    } catch (const ProcessExit& e) {
        EXPECT_EQ(e.code, 8);
        EXPECT_TRUE(run.services.hasLine("Not enough memory"));
    }
}

// ---- Hand-built streams through the Unpacker ------------------------------

// A fresh model codes its first value in the root, 256 symbols of frequency
// 1 (scale 257): range 0xFFFFFFFF / 257 = 0xFF00FF, and 'A' (65) is the
// interval [65, 66). 'A' then moves to index 64 with frequency 5 (scale
// 261), so the escape byte 2 is [2, 3); 2 then moves to index 1 with
// frequency 5 (scale 265): 2 is [1, 6), 0 is [0, 1) and 1 is [6, 7).
// Worked through the coder step by step:
//   'A': low 0x40BF40BF, range 0x00FF00FF, no byte out;
//   2:   range 0xFF00FF / 261 = 64030, low + 2 * 64030 = 0x40C1363B... the
//        top byte 0x40 is settled and leaves;
//   the last value settles 0xC1; the flush writes the four bytes of low.
const std::vector<uint8_t> kStartOrder6 = {0xA5, 0x00};              // restart, order 6, 1 MB
const std::vector<uint8_t> kAThenEnd = {0x40, 0xC1, 0x35, 0xEC, 0x9F, 0x00};     // 'A', 2, 2
const std::vector<uint8_t> kAThenNewBlock = {0x40, 0xC1, 0x34, 0xFB, 0x00, 0x00};  // 'A', 2, 0
const std::vector<uint8_t> kAThenEscapeByte = {0x40, 0xC1, 0x3A, 0xA4, 0xBA, 0x00};  // 'A', 2, 1

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

struct PpmDecoder {
    MemoryIO io;
    Unpacker unpacker{io};
    PpmDecoder() { unpacker.init(); }
    std::string unpack(const std::vector<uint8_t>& packed, uint64_t expected, bool solid = false) {
        io.packed = packed;
        io.readPos = 0;
        io.out.clear();
        unpacker.expectedSize = expected;
        unpacker.unpackEntry(29, solid);
        return io.text();
    }
};

TEST(PpmStreams, HandBuiltFixtures) {
    TestRun run;
    // LZ block after the PPM block: the fixture tables of the LZ tests with
    // 'b' coded 0010, then the end of the entry.
    BitWriter lz;
    LzTables tables;
    for (int s : {0, 97, 98, 99, 256, 257, 258, 259, 260, 262, 263, 264, 271, 272, 280, 298}) tables.main[s] = 4;
    for (int s : {0, 3, 8, 10, 25, 27, 35, 59}) tables.distance[s] = 3;
    for (auto& l : tables.lowOffset) l = 5;
    for (auto& l : tables.repeatLength) l = 5;
    writeLzBlockHeader(lz, tables);
    lz.put("0010 0100 00");
    lz.align();

    struct Case {
        const char* label;
        std::vector<uint8_t> packed;
        std::string expect;
        uint64_t expectedSize;  // room for more output than the stream should give
    } cases[] = {
        {"end of entry", join({kStartOrder6, kAThenEnd}), "A", 10},
        // The stream goes on after the escape byte (this fixture stops there).
        {"escape byte itself", join({kStartOrder6, kAThenEscapeByte}), "A\x02", 2},
        {"escape to an LZ block", join({kStartOrder6, kAThenNewBlock, lz.bytes}), "Ab", 10},
        // The second block restarts the model (same memory size, kept): its
        // first value is again coded in a fresh root.
        {"restart block", join({kStartOrder6, kAThenNewBlock, kStartOrder6, kAThenEnd}), "AA", 10},
        {"continuation as the first PPM block", join({{0x85}, kAThenEnd}), "", 10},
        {"order code 0", join({{0xA0, 0x00}, kAThenEnd}), "", 10},
        // The coder's first four bytes run past the data: nothing decodes.
        {"truncated", join({kStartOrder6, {0x40, 0xC1, 0x35}}), "", 10},
    };
    for (auto& c : cases) {
        PpmDecoder d;
        EXPECT_EQ(d.unpack(c.packed, c.expectedSize), c.expect) << c.label;
    }
}

// ---- Round trips through the Unpacker --------------------------------------

std::vector<uint8_t> words(size_t size, uint32_t seed) {
    static const char* w[] = {"setup ", "program ", "files ", "the ", "of ", "licence ", "\r\n", "copy ", "install "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < size) {
        const char* s = w[rng() % 9];
        v.insert(v.end(), s, s + std::strlen(s));
        if (rng() % 50 == 0) v.push_back(static_cast<uint8_t>(rng()));
    }
    v.resize(size);
    return v;
}

TEST(PpmStreams, EncoderRoundTripsThroughTheUnpacker) {
    TestRun run;
    PpmDecoder d;
    // Non-solid entries, each with its own parameters; the third is larger
    // than the window so that the output wraps.
    struct Case {
        std::vector<uint8_t> data;
        int order, memory;
    } cases[] = {{words(50000, 1), 6, 1}, {words(1000, 2), 64, 3}, {words(4500000, 3), 4, 2}};
    for (auto& c : cases) {
        GrowArray<uint8_t> packed;
        compressPpm(c.data.data(), c.data.size(), PpmEncoderOptions{c.order, c.memory, true}, packed);
        std::string out = d.unpack(std::vector<uint8_t>(packed.data(), packed.data() + packed.size()), c.data.size());
        EXPECT_TRUE(out == std::string(c.data.begin(), c.data.end())) << c.order;
    }

    // A solid run: the model and the escape byte carry over.
    PpmCompressor compressor(PpmEncoderOptions{5, 1, true});
    for (int i = 0; i < 4; i++) {
        std::vector<uint8_t> data = words(3000 + 1000 * i, 10 + i);
        GrowArray<uint8_t> packed;
        uint8_t method, version;
        compressor.compress(data.data(), data.size(), i != 0, packed, method, version);
        std::string out = d.unpack(std::vector<uint8_t>(packed.data(), packed.data() + packed.size()), data.size(), i != 0);
        EXPECT_TRUE(out == std::string(data.begin(), data.end())) << i;
    }
}

}  // namespace
