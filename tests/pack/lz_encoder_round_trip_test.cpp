// Round trips of the LZ encoder through the real Unpacker: data classes at
// every level, each steering option (checked to have taken its path), solid
// runs, data beyond the window, block switches inside an entry.
#include <gtest/gtest.h>

#include <functional>

#include "lz_data.h"
#include "lz_round_trip.h"
#include "pack/ppm_encoder.h"
#include "support/recording_services.h"

namespace {

void expectRoundTrip(const std::vector<std::vector<uint8_t>>& entries, const LzEncoderOptions& options, bool solid,
                     PackedRun* result = nullptr) {
    PackedRun run = packRun(entries, options, solid);
    std::string why;
    EXPECT_TRUE(unpacksTo(run, entries, solid, why)) << why;
    if (result) *result = std::move(run);
}

}  // namespace

TEST(LzEncoderRoundTrip, DataClassesAtEveryLevel) {
    TestRun run;
    struct Case {
        const char* label;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x41, 0x41}},
        {"text", textData(300000)},
        {"records", recordData(200000)},
        {"random", randomData(100000)},
        {"zeros", runData(500000)},
        {"period 3", [] {
             std::vector<uint8_t> v;
             for (int i = 0; i < 10000; ++i) v.push_back(uint8_t("abc"[i % 3]));
             return v;
         }()},
    };
    for (int level = 1; level <= 5; ++level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " at level " + std::to_string(level));
            LzEncoderOptions options;
            options.level = level;
            PackedRun packed;
            expectRoundTrip({c.data}, options, false, &packed);
            bool random = std::string(c.label) == "random";
            if (random) {
                EXPECT_LT(packed.totalPacked(), c.data.size() + c.data.size() / 100);
            } else if (c.data.size() >= 100000) {
                EXPECT_LT(packed.totalPacked(), c.data.size() / 2);
            }
        }
    }
}

// Each switch must round-trip and must visibly take its path.
TEST(LzEncoderRoundTrip, SteeringOptionsReachEveryPath) {
    TestRun run;
    std::vector<uint8_t> mixed = concat({textData(60000, 5), recordData(60000), randomData(20000), textData(60000, 6)});
    struct Case {
        const char* label;
        std::function<void(LzEncoderOptions&)> set;
        std::function<bool(const LzEncoderStats&)> took;
    };
    std::vector<Case> cases = {
        {"defaults use repeats, short matches and new tables",
         [](LzEncoderOptions&) {},
         [](const LzEncoderStats& s) {
             return s.repeatMatches > 0 && s.shortMatches > 0 && s.matches > 0 && s.repeatLast > 0 &&
                    s.absoluteHeaders + s.keepOldHeaders > 1;
         }},
        {"keep-old tables", [](LzEncoderOptions& o) { o.tableMode = LzTableMode::KeepOld; o.blockSymbols = 3000; },
         [](const LzEncoderStats& s) { return s.keepOldHeaders > 5 && s.absoluteHeaders == 0; }},
        {"absolute tables", [](LzEncoderOptions& o) { o.tableMode = LzTableMode::Absolute; o.blockSymbols = 3000; },
         [](const LzEncoderStats& s) { return s.keepOldHeaders == 0 && s.absoluteHeaders > 5; }},
        {"many small blocks", [](LzEncoderOptions& o) { o.blockSymbols = 50; },
         [](const LzEncoderStats& s) { return s.absoluteHeaders + s.keepOldHeaders > 500; }},
        {"code 258 preferred", [](LzEncoderOptions& o) { o.preferRepeatLast = true; },
         [](const LzEncoderStats& s) { return s.repeatLast > 100; }},
        {"length-limited codes", [](LzEncoderOptions& o) { o.maxCodeLength = 9; },
         [](const LzEncoderStats& s) { return s.longestCode == 9; }},
        {"no recent distances or 258",
         [](LzEncoderOptions& o) { o.useRepeatDistances = false; o.useRepeatLast = false; },
         [](const LzEncoderStats& s) { return s.repeatMatches == 0 && s.repeatLast == 0 && s.matches > 0; }},
        {"no short matches", [](LzEncoderOptions& o) { o.useShortMatches = false; },
         [](const LzEncoderStats& s) { return s.shortMatches == 0; }},
        {"literals only", [](LzEncoderOptions& o) { o.literalsOnly = true; },
         [](const LzEncoderStats& s) { return s.matches + s.repeatMatches + s.shortMatches + s.repeatLast == 0; }},
        {"small window", [](LzEncoderOptions& o) { o.windowSize = 0x10000; },
         [](const LzEncoderStats& s) { return s.matches > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LzEncoderOptions options;
        c.set(options);
        PackedRun packed;
        expectRoundTrip({mixed}, options, false, &packed);
        EXPECT_TRUE(c.took(packed.stats));
    }
}

// Long distances whose low 4 bits repeat: 16-byte pieces copied from far
// back into 32-byte records make every distance a multiple of 16, so the
// low-offset repeat code pays off.
TEST(LzEncoderRoundTrip, LowOffsetRepeats) {
    TestRun run;
    std::vector<uint8_t> base = randomData(64 * 1024, 9);
    std::vector<uint8_t> data = base;
    TestRandom r(4);
    for (int i = 0; i < 4000; ++i) {
        size_t from = 16 * r.below(4000);
        data.insert(data.end(), base.begin() + long(from), base.begin() + long(from) + 16);
        for (int k = 0; k < 16; ++k) data.push_back(uint8_t(r.next()));  // each copy gets a new distance
    }
    for (bool allowed : {true, false}) {
        LzEncoderOptions options;
        options.useLowOffsetRepeat = allowed;
        PackedRun packed;
        expectRoundTrip({data}, options, false, &packed);
        EXPECT_EQ(packed.stats.lowOffsetRepeats > 0, allowed);
    }
}

TEST(LzEncoderRoundTrip, SolidRunsContinueWindowAndDistances) {
    TestRun run;
    // Entry 1 repeats entry 0: only a solid run can match it.
    std::vector<std::vector<uint8_t>> entries = {textData(50000, 1), textData(30000, 1), textData(30000, 8), {},
                                                 recordData(40000), textData(20000, 7), runData(1000, 'x'), {'a'}};
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "tables kept" : "tables resent");
        LzEncoderOptions options;
        options.keepTablesAcrossEntries = keep;
        PackedRun solid, separate;
        expectRoundTrip(entries, options, true, &solid);
        expectRoundTrip(entries, options, false, &separate);
        EXPECT_LT(solid.packed[1].size() * 20, separate.packed[1].size());
    }
}

// An entry that ends with the tables kept lets the next solid entry go on
// without a block header when the old tables can code it; with the tables
// dropped the next entry must start with a header.
TEST(LzEncoderRoundTrip, SolidRunsContinueTables) {
    TestRun run;
    std::vector<std::vector<uint8_t>> entries = {randomData(30000, 1), randomData(3000, 2), {}, randomData(500, 3)};
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "tables kept" : "tables resent");
        LzEncoderOptions options;
        options.literalsOnly = true;  // every entry uses the same symbols
        options.keepTablesAcrossEntries = keep;
        PackedRun solid;
        expectRoundTrip(entries, options, true, &solid);
        EXPECT_EQ(solid.stats.tableContinuations, keep ? 3u : 0u);
        EXPECT_EQ(solid.stats.absoluteHeaders + solid.stats.keepOldHeaders, keep ? 1u : 4u);
    }

    // Small entries of one kind: the last tables of a solid entry code every
    // symbol, so most later entries save their header.
    std::vector<std::vector<uint8_t>> small;
    for (uint64_t i = 0; i < 30; ++i) small.push_back(textData(2000, 100 + i));
    PackedRun kept, resent;
    LzEncoderOptions options;
    expectRoundTrip(small, options, true, &kept);
    options.keepTablesAcrossEntries = false;
    expectRoundTrip(small, options, true, &resent);
    EXPECT_GE(kept.stats.tableContinuations, 15u);
    EXPECT_LT(kept.totalPacked(), resent.totalPacked());
}

TEST(LzEncoderRoundTrip, DataLargerThanTheWindow) {
    TestRun run;
    // 1 MB of random bytes, then copies of it at 3.5 MB distance and beyond
    // the window: only the near copy can be matched.
    std::vector<uint8_t> chunk = randomData(1 << 20, 11);
    std::vector<uint8_t> data = concat({chunk, textData(2500000, 3), chunk, textData(4300000, 4), chunk});
    LzEncoderOptions options;
    options.level = 2;
    PackedRun packed;
    expectRoundTrip({data}, options, false, &packed);
    // The second copy is matched (a few KB), the third is not (about 1 MB).
    EXPECT_LT(packed.totalPacked(), data.size() / 2);
}

// Entries that together pass the encoder's buffer several times (a 256 KB
// window keeps them small): the history moves down while a solid entry goes
// on, and the start of a non-solid entry moves with it, so nothing before
// that start is matched.
TEST(LzEncoderRoundTrip, RunsLongerThanTheBuffer) {
    TestRun run;
    std::vector<uint8_t> chunk = randomData(64 * 1024, 12);
    std::vector<std::vector<uint8_t>> entries = {concat({chunk, textData(200000, 5)}), concat({textData(100000, 6), chunk}),
                                                 concat({recordData(150000), chunk}), concat({chunk, chunk})};
    LzEncoderOptions options;
    options.level = 1;
    options.windowSize = 0x40000;
    PackedRun solid, separate;
    expectRoundTrip(entries, options, true, &solid);
    expectRoundTrip(entries, options, false, &separate);
    // Entry 2 ends with the random chunk of entry 1, 214 KB back: only the
    // solid run can match it.
    EXPECT_LT(solid.packed[2].size() + 60000, separate.packed[2].size());
    EXPECT_LT(solid.packed[3].size() + 60000, separate.packed[3].size());
}

TEST(LzEncoderRoundTrip, TablesSwitchInsideAnEntry) {
    TestRun run;
    std::vector<uint8_t> data = concat({textData(100000, 1), randomData(50000), runData(40000, 7), textData(100000, 2)});
    PackedRun packed;
    expectRoundTrip({data}, LzEncoderOptions{}, false, &packed);
    EXPECT_GE(packed.stats.absoluteHeaders + packed.stats.keepOldHeaders, 3u);
}

// An entry fed in pieces, with an LZ block closed in the middle (as before a
// block of another kind) and a new LZ block opened after it.
TEST(LzEncoderRoundTrip, PiecesAndClosedBlocks) {
    TestRun run;
    std::vector<uint8_t> data = concat({textData(70000, 3), recordData(33333), textData(70000, 3)});
    LzEncoder encoder;
    GrowArray<uint8_t> out;
    encoder.beginEntry(out, false);
    size_t at = 0;
    for (size_t piece : {1u, 100u, 40000u, 7u}) {
        encoder.encode(data.data() + at, piece);
        at += piece;
    }
    EXPECT_TRUE(encoder.endLzBlock());
    EXPECT_FALSE(encoder.endLzBlock());  // nothing open any more
    encoder.encode(data.data() + at, data.size() - at);
    encoder.finishEntry();
    MemoryPipe pipe;
    Unpacker unpacker(pipe);
    unpacker.init();
    EXPECT_EQ(unpackWith(unpacker, pipe, toBytes(out), data.size(), false), data);
}

// LZ and PPM blocks in one entry and across a solid run: the LZ encoder
// closes its block before each PPM block and learns the bytes the PPM block
// produced, so that later matches may reach into them.
TEST(LzEncoderRoundTrip, MixedWithPpmBlocks) {
    TestRun run;
    std::vector<uint8_t> lzPart = textData(40000, 21), ppmPart = textData(30000, 22);
    std::vector<uint8_t> entry0 = concat({lzPart, ppmPart, ppmPart, lzPart});
    std::vector<uint8_t> entry1 = concat({ppmPart, lzPart});  // solid: starts with a PPM block

    LzEncoder lz;
    PpmEncoder ppm;
    auto ppmBlock = [&](GrowArray<uint8_t>& out, const std::vector<uint8_t>& data, bool restart) {
        ppm.startBlock(out, restart, 6, 8);
        ppm.encodeData(data.data(), data.size());
        ppm.endBlock();
        lz.addForeignData(data.data(), data.size());
    };
    GrowArray<uint8_t> out0, out1;
    lz.beginEntry(out0, false);
    lz.encode(lzPart.data(), lzPart.size());
    ASSERT_TRUE(lz.endLzBlock());
    ppmBlock(out0, ppmPart, true);
    lz.encode(ppmPart.data(), ppmPart.size());  // matches the PPM-coded bytes
    lz.encode(lzPart.data(), lzPart.size());
    lz.finishEntry();

    lz.beginEntry(out1, true);
    EXPECT_TRUE(lz.endLzBlock());  // the tables were kept: the entry starts inside an LZ block
    ppmBlock(out1, ppmPart, false);
    lz.encode(lzPart.data(), lzPart.size());
    lz.finishEntry();

    // The repeated parts are matched, also across the block kinds.
    EXPECT_LT(out0.size(), lzPart.size() / 2);
    EXPECT_LT(out1.size(), ppmPart.size() / 4);

    MemoryPipe pipe;
    Unpacker unpacker(pipe);
    unpacker.init();
    EXPECT_EQ(unpackWith(unpacker, pipe, toBytes(out0), entry0.size(), false), entry0);
    EXPECT_EQ(unpackWith(unpacker, pipe, toBytes(out1), entry1.size(), true), entry1);
}

// Seeded mixes of every switch, data class and entry layout: catches
// interactions that the one-switch cases above do not (small blocks with
// low-offset repeats and kept tables, short codes with repeats...).
TEST(LzEncoderRoundTrip, RandomConfigurations) {
    TestRun run;
    for (uint64_t seed = 1; seed <= 16; ++seed) {
        TestRandom r(seed);
        LzEncoderOptions options;
        options.level = 1 + int(r.below(5));
        options.tableMode = LzTableMode(r.below(3));
        options.blockSymbols = r.below(2) ? 0 : 1 + r.below(600);
        options.maxCodeLength = 9 + int(r.below(7));
        options.useRepeatLast = r.below(2);
        options.useRepeatDistances = r.below(4) != 0;
        options.useShortMatches = r.below(4) != 0;
        options.useLowOffsetRepeat = r.below(4) != 0;
        options.preferRepeatLast = r.below(4) == 0;
        options.keepTablesAcrossEntries = r.below(2);
        options.windowSize = r.below(2) ? 0x10000 : 0x400000;
        bool solid = r.below(2);
        std::vector<std::vector<uint8_t>> entries(1 + r.below(4));
        for (auto& entry : entries) {
            for (uint32_t part = r.below(4); part > 0; --part) {
                size_t size = r.below(30000);
                switch (r.below(4)) {
                case 0: entry = concat({entry, textData(size, r.next())}); break;
                case 1: entry = concat({entry, recordData(size, r.next())}); break;
                case 2: entry = concat({entry, randomData(size / 8, r.next())}); break;
                default: entry = concat({entry, runData(size / 4, uint8_t(r.next()))}); break;
                }
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectRoundTrip(entries, options, solid);
    }
}
