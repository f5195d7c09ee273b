// Entries larger than one chunk, coded as a stream of uneven chunks by every
// compressor, alone and in runs that mix them with entries coded whole, and
// read back by the real Unpacker; filters planned from the first chunk for
// the whole entry; buffers that stay the same size however long the entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "lz_data.h"
#include "pack/best_compressor.h"
#include "pack/filter_compressor.h"
#include "pack/filter_data.h"
#include "pack/filter_plan.h"
#include "pack/lz_round_trip.h"
#include "pack/ppm_encoder.h"
#include "support/recording_services.h"

namespace {

using namespace filter_data;

constexpr size_t kMb = size_t(1) << 20;

// Chunk sizes as a reader might deliver them, in pieces of every kind of
// size down to a single byte. They are smaller than the writer's chunks so
// that the tests stay quick: the coders take any sizes, and what matters is
// that blocks, matches and model contexts cross the chunk ends.
std::vector<size_t> unevenCuts(size_t size) {
    static const size_t pattern[] = {kMb - 12345, kMb / 4 + 3, 1, 17, 700000, kMb};
    std::vector<size_t> cuts;
    for (size_t at = 0, i = 0; at < size; i++) {
        size_t n = std::min(pattern[std::min(i, std::size(pattern) - 1)], size - at);
        cuts.push_back(n);
        at += n;
    }
    return cuts;
}

// An installer's payload: a PE image whose code section crosses several
// chunk ends, followed by text, records and bytes that do not compress.
const Bytes& mixedEntry() {
    static const Bytes data =
        concat({fakePe(kMb, 0x10000), textData(kMb / 4, 11), recordData(kMb / 8, 12), randomData(kMb / 8, 13)});
    return data;
}
const Bytes& textEntry() {
    static const Bytes data = textData(kMb + kMb / 8, 14);
    return data;
}
const Bytes& exeEntry() {
    static const Bytes data = fakePe(kMb, 0x8000);  // just over the first chunk
    return data;
}

struct RunEntry {
    const Bytes* data;
    bool streamed;
    bool solid;
};

struct PackedEntry {
    Bytes packed;
    uint8_t method = 0;
};

// Packs a run with one compressor, emptying the output after every call as
// the writer does. Each call's output stays within its input and what the
// coder may hold back (a block of tokens): a coder that kept the entry's
// output until its end would show here.
std::vector<PackedEntry> packRun(EntryCompressor& compressor, const std::vector<RunEntry>& run) {
    std::vector<PackedEntry> result;
    for (size_t i = 0; i < run.size(); i++) {
        SCOPED_TRACE("packing entry " + std::to_string(i));
        const Bytes& data = *run[i].data;
        PackedEntry entry;
        GrowArray<uint8_t> out;
        uint8_t version = 0;
        auto collect = [&](size_t input) {
            EXPECT_LE(out.size(), input + kMb);
            entry.packed.insert(entry.packed.end(), out.data(), out.data() + out.size());
            out.clear();
        };
        if (run[i].streamed) {
            std::vector<size_t> cuts = unevenCuts(data.size());
            compressor.beginStream(data.data(), cuts[0], data.size(), run[i].solid, out, entry.method, version);
            collect(0);
            size_t at = 0;
            for (size_t n : cuts) {
                compressor.streamData(data.data() + at, n);
                collect(n);
                at += n;
            }
            compressor.endStream();
            collect(0);
        } else {
            EXPECT_TRUE(compressor.compress(data.data(), data.size(), run[i].solid, out, entry.method, version));
            collect(data.size());
        }
        EXPECT_EQ(version, 29);
        result.push_back(std::move(entry));
    }
    return result;
}

void expectUnpacks(const std::vector<PackedEntry>& packed, const std::vector<RunEntry>& run) {
    MemoryPipe pipe;
    Unpacker unpacker(pipe);
    unpacker.init();
    for (size_t i = 0; i < run.size(); i++) {
        SCOPED_TRACE("unpacking entry " + std::to_string(i));
        const Bytes& data = *run[i].data;
        Bytes got = packed[i].method == MethodStored
                        ? packed[i].packed
                        : unpackWith(unpacker, pipe, packed[i].packed, data.size(), run[i].solid);
        ASSERT_EQ(got.size(), data.size());
        EXPECT_TRUE(got == data);
    }
}

// A small window, so that the match finder slides many times in an entry.
LzEncoderOptions fastLz() {
    LzEncoderOptions o;
    o.level = 2;
    o.windowSize = 0x40000;
    return o;
}

// Codes data with its plan through FilteredEntryCoder, in the given pieces.
struct CodedEntry {
    Bytes packed;
    uint32_t filtered = 0;
    uint64_t records = 0;
};
CodedEntry codeEntry(const Bytes& data, const std::vector<size_t>& cuts, bool filtersOn) {
    LzEncoder encoder(fastLz());
    FilterRecordState state;
    FilterPlan plan;
    if (filtersOn) plan.detect(data.data(), cuts[0], data.size());
    FilteredEntryCoder coder;
    GrowArray<uint8_t> out;
    coder.begin(encoder, state, plan, false, out);
    size_t at = 0;
    for (size_t n : cuts) {
        coder.feed(data.data() + at, n);
        at += n;
    }
    CodedEntry result;
    result.filtered = coder.finish();
    result.records = encoder.stats().filterRecords;
    result.packed = toBytes(out);
    return result;
}

}  // namespace

// Every compressor, in one run per compressor: streamed entries after whole
// ones and before them, solid and starting afresh; for the best method the
// text goes to PPM and the code to LZ, so its kinds hand over both ways in
// the middle of a solid run (PPM entries have method 0x35, LZ ones 0x32).
TEST(StreamedEntries, EveryCompressorRoundTripsInMixedRuns) {
    TestRun testRun;
    const Bytes smallText = textData(150000, 21), smallExe = fakePe(0x20000), smallRandom = randomData(50000, 22);
    const std::vector<RunEntry> run = {
        {&smallText, false, false}, {&mixedEntry(), true, true}, {&smallRandom, false, true},
        {&textEntry(), true, true}, {&smallExe, false, true}, {&exeEntry(), true, false},
    };
    BestOptions best;
    best.lz = fastLz();
    best.ppm.memoryMb = 2;  // the model fills and restarts inside the entries
    PpmEncoderOptions ppm;
    ppm.memoryMb = 2;
    struct Case {
        const char* name;
        std::unique_ptr<EntryCompressor> compressor;
    };
    Case cases[] = {
        {"store", std::make_unique<StoreCompressor>()},
        {"lz", std::make_unique<FilteringLzCompressor>(fastLz(), false)},
        {"lz with filters", std::make_unique<FilteringLzCompressor>(fastLz(), true)},
        {"ppm", std::make_unique<PpmCompressor>(ppm)},
        {"best", std::make_unique<BestCompressor>(best)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PackedEntry> packed = packRun(*c.compressor, run);
        expectUnpacks(packed, run);
        if (auto* lz = dynamic_cast<FilteringLzCompressor*>(c.compressor.get())) {
            EXPECT_EQ(lz->filteredEntries(), std::string(c.name) == "lz" ? 0u : 3u);  // the PE images
        }
        if (dynamic_cast<BestCompressor*>(c.compressor.get())) {
            const uint8_t methods[] = {0x35, 0x32, 0x32, 0x35, 0, 0x32};  // 0: either
            for (size_t i = 0; i < run.size(); i++)
                if (methods[i]) {
                    EXPECT_EQ(packed[i].method, methods[i]) << "entry " << i;
                }
        }
    }
}

// A streamed x86 entry gets a filter record for every block its plan names,
// to the end of its code section and across every chunk end, and codes as
// small as when coded whole. The same holds for the blocks of a picture,
// whose rows straddle the chunk ends.
TEST(StreamedEntries, FiltersCoverTheWholeEntryAcrossChunks) {
    TestRun testRun;
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"pe", fakePe(2 * kMb, 0x10000)},
        {"bmp", fakeBmp(1000, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrowArray<FilterBlock> blocks;
        planFilters(c.data.data(), c.data.size(), blocks);
        ASSERT_GE(blocks.size(), 5u);
        std::vector<size_t> cuts = unevenCuts(c.data.size());
        CodedEntry streamed = codeEntry(c.data, cuts, true);
        CodedEntry whole = codeEntry(c.data, {c.data.size()}, true);
        CodedEntry plain = codeEntry(c.data, cuts, false);
        EXPECT_EQ(streamed.filtered, blocks.size());
        EXPECT_EQ(streamed.records, blocks.size());
        EXPECT_EQ(plain.records, 0u);
        EXPECT_LT(streamed.packed.size(), plain.packed.size() * 9 / 10);
        EXPECT_LE(streamed.packed.size(), whole.packed.size() + whole.packed.size() / 100);

        MemoryPipe pipe;
        Unpacker unpacker(pipe);
        unpacker.init();
        EXPECT_TRUE(unpackWith(unpacker, pipe, streamed.packed, c.data.size(), false) == c.data);
    }
}

// A streamed entry is planned from its first chunk: stretches that a header
// describes reach to the expected size (an ELF's section table, at the end
// of the file, is out of reach, so its executable segment stands in), and
// fixed-size records, which no header announces, are found per chunk.
TEST(FilterPlan, StreamedEntryIsPlannedFromItsHead) {
    const uint64_t entrySize = 9 * kMb;
    Bytes pe(0x1000, 0);
    pe[0] = 'M', pe[1] = 'Z';
    put32(pe, 0x3C, 0x80);
    std::memcpy(&pe[0x80], "PE\0\0", 4);
    put16(pe, 0x84, 0x14C);
    put16(pe, 0x86, 1);
    put16(pe, 0x94, 0xE0);
    put32(pe, 0x80 + 24 + 0xE0 + 16, 8 * kMb);  // .text, raw size and start
    put32(pe, 0x80 + 24 + 0xE0 + 20, 0x400);
    put32(pe, 0x80 + 24 + 0xE0 + 36, 0x60000020);

    Bytes elf(0x1000, 0);
    std::memcpy(&elf[0], "\x7F" "ELF", 4);
    elf[4] = 2, elf[5] = 1;
    put16(elf, 18, 62);
    put64(elf, 0x20, 0x40);                 // program headers
    put64(elf, 0x28, entrySize - 0x1000);   // section table, not in the head
    put16(elf, 0x36, 56);
    put16(elf, 0x38, 2);
    put16(elf, 0x3A, 64);
    put16(elf, 0x3C, 20);
    put32(elf, 0x40, 1), put32(elf, 0x44, 4), put64(elf, 0x48, 0), put64(elf, 0x60, 0x1000);  // LOAD R
    put32(elf, 0x78, 1), put32(elf, 0x7C, 5), put64(elf, 0x80, 0x1000), put64(elf, 0x98, 6 * kMb);  // LOAD R+X

    Bytes bmp = fakeBmp(1000, 4);  // the header says nothing of the height the plan could use
    Bytes wav(64, 0);
    std::memcpy(&wav[0], "RIFF", 4);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put32(wav, 16, 16), put16(wav, 20, 1), put16(wav, 22, 2), put16(wav, 32, 4);
    std::memcpy(&wav[36], "data", 4);
    put32(wav, 40, 7 * kMb);

    struct Case {
        const char* name;
        const Bytes& head;
        StandardFilter kind;
        uint64_t start, end;  // of the planned stretch; end 0: the entry's end, less a granule at most
    } cases[] = {
        {"pe", pe, StandardFilter::X86Call, 0x400, 0x400 + 8 * kMb},
        {"elf from program headers", elf, StandardFilter::X86Call, 0x1000, 0x1000 + 6 * kMb},
        {"bmp", bmp, StandardFilter::Rgb, 54, 0},
        {"wav", wav, StandardFilter::Audio, 44, 44 + 7 * kMb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterPlan plan;
        plan.detect(c.head.data(), c.head.size(), entrySize);
        FilterBlock b;
        ASSERT_TRUE(plan.next(b));
        EXPECT_EQ(b.params.kind, c.kind);
        EXPECT_EQ(b.start, c.start);
        uint64_t end = b.start + b.length;
        while (plan.next(b)) {
            EXPECT_EQ(b.start, end);
            end = b.start + b.length;
        }
        if (c.end) {
            EXPECT_EQ(end, c.end);
        } else {
            EXPECT_LE(end, entrySize);
            EXPECT_GT(end, entrySize - 3000);
        }
    }

    // Records: nothing from a head of text, then blocks only inside the chunk that holds them.
    Bytes text = textData(kMb, 31), records = recordData(kMb, 32);
    FilterPlan plan;
    plan.detect(text.data(), text.size(), entrySize);
    EXPECT_TRUE(plan.empty());
    plan.detectChunk(text.data(), text.size(), 0);
    FilterBlock b;
    EXPECT_FALSE(plan.next(b));
    for (uint64_t at : {uint64_t(kMb), uint64_t(5 * kMb)}) {
        plan.detectChunk(records.data(), records.size(), at);
        uint64_t end = at;
        while (plan.next(b)) {
            EXPECT_EQ(b.params.kind, StandardFilter::Delta);
            EXPECT_EQ(b.start, end);
            end = b.start + b.length;
        }
        EXPECT_GT(end, at + kMb - 16);
        EXPECT_LE(end, at + kMb);
    }
}

// The LZ encoder's growing buffers reach about their size within the first
// megabyte of an entry: what they add later is a step of scratch space (a
// span whose cheapest path has more steps, a block with more tokens than any
// before: each bounded by a span or a block), not the entry's tokens (a leak
// would add several bytes per input byte, megabytes over these pieces).
TEST(StreamedEntries, LzBuffersDoNotGrowWithTheEntry) {
    const Bytes piece = concat({textData(kMb / 8, 41), recordData(kMb / 16, 42), randomData(kMb / 16, 43)});
    for (int level : {3, 5}) {
        SCOPED_TRACE("level " + std::to_string(level));
        LzEncoderOptions options;
        options.level = level;
        options.windowSize = 0x40000;
        LzEncoder encoder(options);
        GrowArray<uint8_t> out;
        encoder.beginEntry(out, false);
        size_t early = 0, late = 0;
        for (int i = 0; i < 12; i++) {
            encoder.encode(piece.data(), piece.size());
            out.clear();
            (i < 4 ? early : late) = std::max(i < 4 ? early : late, encoder.growingBytes());
        }
        encoder.finishEntry();
        EXPECT_GT(early, 0u);
        EXPECT_LE(late, early + 0x30000);
    }
}

// Entries of a non-solid archive are coded on whichever thread is free, so
// an entry must code to the same bytes whatever its coder did before:
// nothing, a small entry, or enough to have filled and slid the buffer.
TEST(StreamedEntries, AnEntryCodesTheSameWhateverCameBefore) {
    TestRun run;
    const Bytes entry = concat({textData(200000, 21), randomData(30000, 22), textData(150000, 23)});
    const Bytes before[] = {Bytes(), textData(1000, 24), textData(100000, 25), textData(300000, 26)};
    for (int level : {3, 5}) {
        LzEncoderOptions options;
        options.level = level;
        options.windowSize = 0x10000;  // the entry fills and slides the buffer several times
        // In the pieces the writer would hand over (the same in every run).
        auto encodeEntry = [&](LzEncoder& encoder, GrowArray<uint8_t>& out) {
            encoder.beginEntry(out, false);
            for (size_t at = 0, n = 0; at < entry.size(); at += n) {
                n = std::min<size_t>(70001, entry.size() - at);
                encoder.encode(entry.data() + at, n);
            }
            encoder.finishEntry();
        };
        GrowArray<uint8_t> alone;
        LzEncoder fresh(options);
        encodeEntry(fresh, alone);
        for (const Bytes& earlier : before) {
            SCOPED_TRACE("level " + std::to_string(level) + " after " + std::to_string(earlier.size()));
            LzEncoder used(options);
            GrowArray<uint8_t> scratch, again;
            used.beginEntry(scratch, false);
            used.encode(earlier.data(), earlier.size());
            used.finishEntry();
            encodeEntry(used, again);
            ASSERT_EQ(again.size(), alone.size());
            EXPECT_EQ(std::memcmp(again.data(), alone.data(), alone.size()), 0);
        }
    }
}
