// The price-based parser of the top LZ level: round trips over stand-ins for
// each class of installer content (solid runs and separate entries, data fed
// in pieces), output no larger than the lazy parser of the level below, and
// the steering switches still obeyed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lz_data.h"
#include "lz_round_trip.h"
#include "support/recording_services.h"

namespace {

// C-like lines: keywords, names with numbers, indentation.
std::vector<uint8_t> sourceData(size_t size, uint64_t seed = 4) {
    // r.below(15) picks among exactly these 15 fragments, so a fragment added here needs that
    // bound raised too.
    static const char* parts[] = {"if (", "return ", "struct ", "int ", "uint32_t ", "const ", "for (size_t i = 0; ",
                                  "} else {", "#include <", "static ", "->", "::", "nullptr", "size", "count"};
    TestRandom r(seed);
    std::string out;
    while (out.size() < size) {
        // Indentation is 0, 4, 8 or 12 spaces, since r.below(4) gives 0 to 3.
        out.append(std::string(r.below(4) * 4, ' '));
        // Each line gets 1 to 5 fragments, each followed by one of only 40 names (name0 to
        // name39), so the same words come back often and give the parser many matches to choose
        // from.
        for (uint32_t n = 1 + r.below(5); n > 0; --n) {
            out += parts[r.below(15)];
            out += "name" + std::to_string(r.below(40));
        }
        out += ";\n";
    }
    // The resize cuts the last line mid-way, so the result has exactly size bytes; size 0 gives an
    // empty vector.
    out.resize(size);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Machine-code-like bytes: short opcode patterns with varying operands,
// relative addresses and tables.
std::vector<uint8_t> codeData(size_t size, uint64_t seed = 5) {
    TestRandom r(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        // Five byte patterns are chosen with equal odds; the single random byte of case 3 breaks
        // the patterns up so that not every span matches.
        switch (r.below(5)) {
        case 0: out.insert(out.end(), {0x48, 0x89, uint8_t(0xC0 + r.below(8))}); break;
        case 1: {
            // The target is a multiple of 16 below 65536, stored as its two low bytes followed by
            // two zeros: r.below(4096) = 3 gives 48, so the bytes are 0xE8, 0x30, 0x00, 0, 0.
            uint32_t target = r.below(4096) * 16;
            out.insert(out.end(), {0xE8, uint8_t(target), uint8_t(target >> 8), 0, 0});
            break;
        }
        case 2: out.insert(out.end(), {0x8B, 0x45, uint8_t(r.below(16) * 8)}); break;
        case 3: out.push_back(uint8_t(r.next())); break;
        default: out.insert(out.end(), {0x0F, 0x1F, 0x44, 0x00, 0x00}); break;
        }
    }
    // Patterns are 1 to 5 bytes long, so the loop can overshoot size by up to 4 bytes; the resize
    // drops them.
    out.resize(size);
    return out;
}

using Classes = std::vector<std::pair<const char*, std::vector<std::vector<uint8_t>>>>;

// Each class is a list of entries packed as one run; the empty and one-byte entries check the
// smallest sizes both in solid runs and as separate entries.
Classes installerClasses() {
    return {
        {"text", {textData(120000, 1), textData(50000, 2), textData(80000, 1)}},
        {"source", {sourceData(100000, 4), sourceData(60000, 5), {}}},
        {"executables", {codeData(150000, 5), concat({recordData(30000), codeData(60000, 6)})}},
        {"mixed", {concat({textData(40000, 3), randomData(30000, 7), runData(20000, 9), codeData(40000, 8)}),
                   sourceData(30000, 6), {'x'}, recordData(50000, 4)}},
    };
}

}  // namespace

// Every class is packed at level 5 both as a solid run and as separate entries; each run must
// decode and must contain at least one plain match and one repeat match.
TEST(LzOptimalParse, RoundTripsEveryClassSolidAndNot) {
    TestRun run;
    for (const auto& [label, entries] : installerClasses()) {
        for (bool solid : {false, true}) {
            SCOPED_TRACE(std::string(label) + (solid ? " solid" : " separate"));
            LzEncoderOptions options;
            options.level = 5;
            PackedRun packed = packRun(entries, options, solid);
            std::string why;
            EXPECT_TRUE(unpacksTo(packed, entries, solid, why)) << why;
            // The stats come from encoder.stats() after the last entry, so they count the whole
            // run rather than one entry.
            EXPECT_GT(packed.stats.matches, 0u);
            EXPECT_GT(packed.stats.repeatMatches, 0u);
        }
    }
}

// Pricing every way through a span must beat looking ahead two positions
// (the level below) on every class.
TEST(LzOptimalParse, SmallerThanTheLazyParser) {
    TestRun run;
    for (const auto& [label, entries] : installerClasses()) {
        SCOPED_TRACE(label);
        LzEncoderOptions top, lazy;
        top.level = 5;
        lazy.level = 4;
        // Both levels pack the same entries as a solid run, and the whole-run totals are compared;
        // an equal size fails, because the check is strictly less.
        size_t optimal = packRun(entries, top, true).totalPacked();
        size_t before = packRun(entries, lazy, true).totalPacked();
        EXPECT_LT(optimal, before);
    }
}

// The steering switches hold at the top level too, and an entry fed in
// small pieces (short spans at each call) still decodes.
TEST(LzOptimalParse, SteeringSwitchesAndPieces) {
    TestRun run;
    std::vector<uint8_t> data = concat({textData(60000, 5), codeData(40000), recordData(30000), sourceData(40000)});
    struct Case {
        const char* label;
        std::function<void(LzEncoderOptions&)> set;
        std::function<bool(const LzEncoderStats&)> took;
    };
    std::vector<Case> cases = {
        {"no recent distances or 258",
         [](LzEncoderOptions& o) { o.useRepeatDistances = false; o.useRepeatLast = false; },
         [](const LzEncoderStats& s) { return s.repeatMatches == 0 && s.repeatLast == 0 && s.matches > 0; }},
        {"no short matches", [](LzEncoderOptions& o) { o.useShortMatches = false; },
         [](const LzEncoderStats& s) { return s.shortMatches == 0 && s.matches > 0; }},
        {"literals only", [](LzEncoderOptions& o) { o.literalsOnly = true; },
         [](const LzEncoderStats& s) { return s.matches + s.repeatMatches + s.shortMatches + s.repeatLast == 0; }},
        {"small window and small blocks", [](LzEncoderOptions& o) { o.windowSize = 0x10000; o.blockSymbols = 700; },
         [](const LzEncoderStats& s) { return s.matches > 0 && s.absoluteHeaders + s.keepOldHeaders > 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LzEncoderOptions options;
        // Level 5 is set before the case's switches are applied, and no switch here changes the
        // level.
        options.level = 5;
        c.set(options);
        PackedRun packed = packRun({data}, options, false);
        std::string why;
        EXPECT_TRUE(unpacksTo(packed, {data}, false, why)) << why;
        EXPECT_TRUE(c.took(packed.stats));
    }

    LzEncoderOptions options;
    options.level = 5;
    LzEncoder encoder(options);
    GrowArray<uint8_t> out;
    encoder.beginEntry(out, false);
    // Piece sizes follow piece = piece * 3 % 1000 + 1: 1, 4, 13, 40, 121, 364, 93, 280, 841, 524
    // and so on, always 1 to 1000 bytes; std::min clips the last piece to the bytes that remain.
    for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 1000 + 1)
        encoder.encode(data.data() + at, std::min(piece, data.size() - at));
    encoder.finishEntry();
    MemoryPipe pipe;
    Unpacker unpacker(pipe);
    unpacker.init();
    // A fresh Unpacker decodes the piecewise output as one non-solid entry, so the pieces must
    // join into a single valid stream.
    EXPECT_EQ(unpackWith(unpacker, pipe, toBytes(out), data.size(), false), data);
}
