// --method best: the kind chosen per entry, and runs that switch kinds
// (solid and not) coming back byte for byte through the real Unpacker.
#include <gtest/gtest.h>

#include <cstring>

#include "filter_data.h"
#include "lz_data.h"
#include "lz_round_trip.h"
#include "pack/best_compressor.h"
#include "pack/filter_compressor.h"
#include "support/recording_services.h"

namespace {

struct Packed {
    std::vector<std::vector<uint8_t>> entries;
    std::vector<BestCompressor::Kind> kinds;
};

Packed packBest(BestCompressor& best, const std::vector<std::vector<uint8_t>>& entries, bool solid) {
    Packed p;
    for (size_t i = 0; i < entries.size(); ++i) {
        GrowArray<uint8_t> out;
        uint8_t method = 0, version = 0;
        EXPECT_TRUE(best.compress(entries[i].data(), entries[i].size(), solid && i > 0, out, method, version));
        EXPECT_EQ(version, 29);
        EXPECT_EQ(method, 0x35);
        p.entries.push_back(toBytes(out));
        p.kinds.push_back(best.lastKind());
    }
    return p;
}

void expectUnpacks(const Packed& p, const std::vector<std::vector<uint8_t>>& entries, bool solid) {
    MemoryPipe pipe;
    Unpacker unpacker(pipe);
    unpacker.init();
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(unpackWith(unpacker, pipe, p.entries[i], entries[i].size(), solid && i > 0), entries[i]);
    }
}

// Mixed-case words with punctuation and no long repeats: PPM's ground.
std::vector<uint8_t> proseData(size_t size, uint64_t seed) {
    static const char* words[] = {"when", "Quiet", "rivers", "bend,", "morning", "light", "spills", "over",
                                  "stone;", "nobody", "counts", "the", "hours.", "Every", "lantern", "keeps",
                                  "its", "own", "small", "weather", "and", "drifts", "toward", "evening"};
    TestRandom r(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const char* w = words[r.next() % (sizeof words / sizeof *words)];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(r.next() % 9 == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

using Kind = BestCompressor::Kind;

}  // namespace

TEST(BestCompressor, PicksTheSmallerKindPerEntry) {
    TestRun run;
    struct Case {
        const char* label;
        std::vector<uint8_t> data;
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"prose", proseData(200000, 1), Kind::Ppm},
        {"random", randomData(100000), Kind::Lz},
        // Above the whole-entry trial size: still coded both ways.
        {"large prose", proseData(BestCompressor::kWholeTrial + 300000, 2), Kind::Ppm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BestCompressor best;
        Packed p = packBest(best, {c.data}, false);
        EXPECT_EQ(p.kinds[0], c.expected);
        // Whatever was chosen is no larger than the other kind alone.
        GrowArray<uint8_t> byLz, byPpm;
        LzEncoderOptions lz;
        lz.level = 5;
        compressLz(c.data.data(), c.data.size(), lz, byLz);
        compressPpm(c.data.data(), c.data.size(), PpmEncoderOptions{}, byPpm);
        EXPECT_LE(p.entries[0].size(), std::min(byLz.size(), byPpm.size()));
        expectUnpacks(p, {c.data}, false);
    }
}

// Alternating text and binary entries: every hand-over between the kinds,
// in both directions, with the LZ tables kept across entries and not; the
// last text entry repeats the first, so a solid PPM model that continued
// wrongly (or an LZ window that missed PPM-coded bytes) shows.
TEST(BestCompressor, RunsThatAlternateKindsRoundTrip) {
    TestRun run;
    std::vector<uint8_t> text1 = proseData(60000, 3), text2 = proseData(40000, 4);
    std::vector<uint8_t> bin1 = randomData(30000, 5), bin2 = recordData(50000, 6);
    const std::vector<std::vector<uint8_t>> entries = {text1, bin1, bin2, text2, {}, text1, bin1, {0x41}, text2};
    for (bool keepTables : {true, false}) {
        for (bool solid : {true, false}) {
            SCOPED_TRACE(std::string(solid ? "solid" : "non-solid") + (keepTables ? ", tables kept" : ""));
            BestOptions options;
            options.lz.keepTablesAcrossEntries = keepTables;
            options.ppm.memoryMb = 1;  // small enough to fill and restart on the way
            BestCompressor best(options);
            Packed p = packBest(best, entries, solid);
            EXPECT_EQ(p.kinds[0], Kind::Ppm);
            EXPECT_EQ(p.kinds[1], Kind::Lz);
            EXPECT_GE(best.ppmEntries(), 2u);
            EXPECT_GT(best.lzEntries(), 2u);
            if (solid) {
                // The repeated entries cost less: the window carried over,
                // and the trial saw it, so the repeated text goes to LZ.
                EXPECT_EQ(p.kinds[5], Kind::Lz);
                EXPECT_LT(p.entries[5].size(), p.entries[0].size() / 10);
                EXPECT_LT(p.entries[6].size(), bin1.size() / 10);
            }
            expectUnpacks(p, entries, solid);
        }
    }
}

// Under a memory budget a text-like entry gets the model memory its size
// wants (capped by the budget) and the order that codes it best; other
// entries keep the given parameters. Runs with chosen parameters, solid and
// not, come back through the decoder, whose restarts read them from the stream.
TEST(BestCompressor, PpmParametersChosenWithinTheBudget) {
    TestRun run;
    PpmEncoderOptions given;  // order 6, 16 MB
    std::vector<uint8_t> prose = proseData(300000, 7), binary = recordData(300000, 8);

    PpmEncoderOptions small = choosePpmParameters(prose.data(), prose.size(), 64, given);
    EXPECT_EQ(small.memoryMb, 5);  // 16 bytes per input byte, rounded up to whole MB
    EXPECT_TRUE(small.order == 4 || small.order == 6 || small.order == 8 || small.order == 12 || small.order == 16);
    // Above the whole-entry trial size: a solid continuation is tried on slices.
    std::vector<uint8_t> large = proseData(BestCompressor::kWholeTrial + 200000, 9);
    EXPECT_EQ(choosePpmParameters(large.data(), large.size(), 8, given).memoryMb, 8);
    PpmEncoderOptions untouched = choosePpmParameters(binary.data(), binary.size(), 64, given);
    EXPECT_EQ(untouched.order, given.order);
    EXPECT_EQ(untouched.memoryMb, given.memoryMb);
    EXPECT_EQ(choosePpmParameters(prose.data(), prose.size(), 0, given).order, given.order);
    // A streamed entry is judged by its first chunk but sized by the whole.
    EXPECT_EQ(choosePpmParameters(prose.data(), prose.size(), 64, given, 3 << 20).memoryMb, 48);

    // The chosen order codes the entry no larger than the fixed one.
    GrowArray<uint8_t> chosen, fixed;
    compressPpm(prose.data(), prose.size(), small, chosen);
    compressPpm(prose.data(), prose.size(), given, fixed);
    EXPECT_LE(chosen.size(), fixed.size());

    const std::vector<std::vector<uint8_t>> entries = {prose, binary, large, {}, prose};
    for (bool solid : {true, false}) {
        SCOPED_TRACE(solid ? "solid" : "non-solid");
        BestOptions options;
        options.ppmBudgetMb = 8;
        BestCompressor best(options);
        Packed p = packBest(best, entries, solid);
        EXPECT_EQ(p.kinds[0], Kind::Ppm);
        expectUnpacks(p, entries, solid);
    }
}

// The promise of the method: never larger than LZ level 5 with filters
// alone, solid or not. The runs repeat entries, so that LZ with the run
// behind it codes the repeats almost for free; a choice judged without that
// history hands them to PPM. The x86 entry gets filters, which the LZ side
// keeps only where they pay.
TEST(BestCompressor, NeverLargerThanLzWithFilters) {
    TestRun run;
    std::vector<uint8_t> prose = proseData(120000, 11), binary = recordData(80000, 12), code = filter_data::fakePe(90000, 4096);
    const std::vector<std::vector<uint8_t>> entries = {prose, binary, code, prose, binary, code, prose};
    for (bool solid : {true, false}) {
        SCOPED_TRACE(solid ? "solid" : "non-solid");
        BestCompressor best;
        Packed p = packBest(best, entries, solid);
        LzEncoderOptions lz;
        lz.level = 5;
        FilteringLzCompressor single(lz);
        size_t bestTotal = 0, lzTotal = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            GrowArray<uint8_t> out;
            uint8_t method = 0, version = 0;
            single.compress(entries[i].data(), entries[i].size(), solid && i > 0, out, method, version);
            lzTotal += out.size();
            bestTotal += p.entries[i].size();
        }
        EXPECT_LE(bestTotal, lzTotal);
        EXPECT_EQ(p.kinds[0], Kind::Ppm);
        expectUnpacks(p, entries, solid);
    }
}
