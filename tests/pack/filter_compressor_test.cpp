// The writer's filters: forward transforms against the reader's native
// filters, content detection, record building, and whole entries through
// the real Unpacker (single, solid, and with filters refused).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pack/filter_compressor.h"
#include "pack/filter_encoders.h"
#include "pack/filter_data.h"
#include "pack/filter_plan.h"
#include "pack/lz_round_trip.h"
#include "pack/x64_code_filter.h"
#include "unpack/filter_vm.h"

namespace {

using namespace filter_data;

// Builds a 64-bit little-endian ELF file for machine 62, with code at 0x1000 and three 64-byte
// section headers after the code. Section 1 is marked allocated and executable and covers the
// code. Only the low 32 bits of the 64-bit offset and size fields are written; the zero-filled
// vector supplies the rest.
Bytes fakeElf(size_t codeSize) {
    Bytes b(0x1000 + codeSize + 64 * 3, 0);
    std::memcpy(&b[0], "\x7F" "ELF", 4);
    // Byte 4 is the class (2 means 64-bit) and byte 5 the data order (1 means little-endian).
    b[4] = 2, b[5] = 1;
    put16(b, 18, 62);
    size_t shoff = 0x1000 + codeSize;
    // 0x28 is the section header table offset, 0x3A the size of one entry and 0x3C the entry
    // count.
    put32(b, 0x28, uint32_t(shoff));
    put16(b, 0x3A, 64);
    put16(b, 0x3C, 3);
    size_t text = shoff + 64;  // section 1: .text
    // At offset 4 the type is 1 (program data); 0x18 and 0x20 hold the section's file offset and
    // size.
    put32(b, text + 4, 1);
    put32(b, text + 8, 6);  // ALLOC | EXECINSTR
    put32(b, text + 0x18, 0x1000);
    put32(b, text + 0x20, uint32_t(codeSize));
    Bytes code = fakeCode(codeSize, 7);
    std::copy(code.begin(), code.end(), b.begin() + 0x1000);
    return b;
}

// Builds a canonical 44-byte-header WAV: PCM format 1, 44100 Hz, 16-bit samples interleaved by
// channel.
Bytes fakeWav(uint32_t frames, uint32_t channels) {
    Bytes b(44 + frames * channels * 2, 0);
    std::memcpy(&b[0], "RIFF", 4);
    put32(b, 4, uint32_t(b.size() - 8));
    std::memcpy(&b[8], "WAVEfmt ", 8);
    put32(b, 16, 16);
    put16(b, 20, 1);
    put16(b, 22, channels);
    put32(b, 24, 44100);
    put32(b, 28, 44100 * channels * 2);
    put16(b, 32, channels * 2);
    put16(b, 34, 16);
    std::memcpy(&b[36], "data", 4);
    put32(b, 40, frames * channels * 2);
    uint32_t seed = 3;
    for (uint32_t i = 0; i < frames; i++)
        for (uint32_t c = 0; c < channels; c++) {
            // Each channel gets its own slow sine and shares a faster one, plus 0 to 63 of noise,
            // so neighbouring samples are close but not identical.
            double v = 9000 * std::sin(i * (0.01 + 0.003 * c)) + 3000 * std::sin(i * 0.13) + int(rng(seed) % 64);
            // The signed sample is stored as its low 16 bits in two's complement.
            put16(b, 44 + (i * channels + c) * 2, uint32_t(int32_t(v)) & 0xFFFF);
        }
    return b;
}

// Fixed 12-byte records with slowly changing fields.
Bytes fakeRecords(uint32_t count) {
    // The first field rises by 3 each record, the second by 1 every 7 records and the third
    // follows a sine, so subtracting the byte 12 places back leaves mostly small values.
    Bytes b(count * 12);
    for (uint32_t i = 0; i < count; i++) {
        put32(b, i * 12, 100000 + i * 3);
        put32(b, i * 12 + 4, 0x4000 + (i / 7));
        put32(b, i * 12 + 8, uint32_t(5000 * std::sin(i * 0.01)));
    }
    return b;
}

// Each case is encoded by the writer and then checked by `verifyFilterBlock` with the reader's
// filter. `position` is the block's place in the output stream, which the x86 filters use to turn
// relative targets into absolute ones.
TEST(FilterEncoders, EveryEncoderInvertsTheReadersFilter) {
    struct Case {
        const char* name;
        FilterParams params;
        Bytes data;
        uint32_t position;
    };
    // Eight opcodes 6 bytes apart alternate E8 and E9, each followed by a boundary value in its
    // 4-byte field. The E9 ones change only under the call-and-jump filter.
    Bytes edgeCalls(64, 0x90);
    const uint32_t fields[] = {0xFFFFFFFF, 0x00FFFFFF, 0x01000000, 0x80000000, 0x7FFFFFFF, 0xFF000000, 0, 0xFFFFF000};
    for (int i = 0; i < 8; i++) {
        edgeCalls[i * 6] = i % 2 ? 0xE9 : 0xE8;
        put32(edgeCalls, i * 6 + 1, fields[i]);
    }
    // An E8 at offset 62 has fewer than four bytes after it, so its field must be left alone.
    edgeCalls[62] = 0xE8;  // inside the last four bytes
    Bytes wav = fakeWav(3000, 2), bmp = fakeBmp(40, 30), recs = fakeRecords(500);
    const Case cases[] = {
        {"x86 code", {StandardFilter::X86Call}, fakeCode(5000), 0x12345},
        {"x86 edge fields", {StandardFilter::X86Call}, edgeCalls, 0x1000},
        {"x86 call and jump", {StandardFilter::X86CallJump}, edgeCalls, 0x7FFFFFF0},
        {"x86 tiny", {StandardFilter::X86Call}, {0xE8, 1, 2}, 0},
        {"delta 1", {StandardFilter::Delta, 1}, recs, 0},
        {"delta 12", {StandardFilter::Delta, 12}, recs, 0},
        {"delta 5 ragged", {StandardFilter::Delta, 5}, Bytes(recs.begin(), recs.begin() + 1003), 0},
        {"audio stereo 16-bit", {StandardFilter::Audio, 4}, Bytes(wav.begin() + 44, wav.end()), 0},
        {"audio 1 channel", {StandardFilter::Audio, 1}, Bytes(wav.begin() + 44, wav.end()), 0},
        {"audio 3 ragged", {StandardFilter::Audio, 3}, Bytes(wav.begin() + 44, wav.begin() + 44 + 1001), 0},
        {"rgb", {StandardFilter::Rgb, 120 + 3, 0}, Bytes(bmp.begin() + 54, bmp.end()), 0},
        {"rgb shifted triplets", {StandardFilter::Rgb, 120 + 3, 1}, Bytes(bmp.begin() + 54, bmp.end()), 0},
        {"rgb narrow", {StandardFilter::Rgb, 6, 2}, Bytes(bmp.begin() + 54, bmp.begin() + 54 + 301), 0},
    };
    // Scratch room for the reader's VM during verification: its memory plus the spare bytes it
    // reserves.
    Bytes scratch(kVmMemorySize + kVmSpareBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A filter keeps the block's length, so the output buffer is exactly the input size.
        Bytes encoded(c.data.size());
        ASSERT_TRUE(encodeFilterBlock(c.params, c.data.data(), uint32_t(c.data.size()), c.position, encoded.data()));
        EXPECT_TRUE(verifyFilterBlock(c.params, encoded.data(), c.data.data(), uint32_t(c.data.size()), c.position,
                                      scratch.data()));
        // Short blocks such as the three-byte x86 case may hold nothing to change, so only longer
        // ones must differ after encoding.
        if (c.data.size() > 16) {
            EXPECT_NE(encoded, c.data);
        }
    }
}

TEST(FilterEncoders, RefusesWhatItCannotEncode) {
    Bytes data(100, 1), out(100);
    EXPECT_FALSE(encodeFilterBlock({StandardFilter::Ia64}, data.data(), 100, 0, out.data()));
    // A delta over zero channels is refused.
    EXPECT_FALSE(encodeFilterBlock({StandardFilter::Delta, 0}, data.data(), 100, 0, out.data()));
    EXPECT_FALSE(encodeFilterBlock({StandardFilter::Rgb, 3}, data.data(), 100, 0, out.data()));
    // RGB parameters below the smallest usable row are refused.
    EXPECT_FALSE(encodeFilterBlock({StandardFilter::Rgb, 4}, data.data(), 100, 0, out.data()));  // width 1
    // Near the top of the 32-bit position range several stored values decode
    // alike and some originals (here 0) have no stored form at all.
    Bytes call = {0xE8, 0, 0, 0, 0, 0x90};
    // At position 0xFFFFFF00 the field's absolute form wraps, and the original 0 has no stored
    // form, so encoding fails.
    EXPECT_FALSE(encodeFilterBlock({StandardFilter::X86Call}, call.data(), 6, 0xFFFFFF00, out.data()));
    Bytes big(0x1E000);
    Bytes bigOut(big.size());
    // Only the block's length differs from accepted delta cases, and this 0x1E000-byte block is
    // refused.
    EXPECT_FALSE(encodeFilterBlock({StandardFilter::Delta, 1}, big.data(), uint32_t(big.size()), 0, bigOut.data()));
}

// The x86-64 filter's VM program, run by the reader's VM, against the writer's
// transform: fields at the block's edges, the program's end-mark byte inside
// the data, and positions that wrap around 2^32.
TEST(X64CodeFilter, ProgramInvertsTheEncoder) {
    struct Case {
        const char* name;
        Bytes data;
        uint32_t position;
    };
    // 0x9000 bytes of generated x86-64 code at a nonzero position; a second case reuses it with a
    // position that wraps past 2^32.
    Bytes code = fakeCode64(0x9000, 5);
    Bytes marks = fakeCode64(3000, 6);
    // Every 37th byte is set to 0xF1, the program's end mark, to show the data is not mistaken for
    // it.
    for (size_t i = 0; i < marks.size(); i += 37) marks[i] = 0xF1;
    const Case cases[] = {
        {"code", code, 0x12345},
        {"wrapping positions", code, 0xFFFFF000},
        {"end-mark bytes in the data", marks, 0},
        {"call field cut by the end", {0x90, 0xE8, 1, 2, 3}, 7},
        {"call field ending at the end", {0x90, 0xE8, 1, 2, 3, 4}, 7},
        {"opcode without its ModRM", {0x90, 0x90, 0x90, 0x48, 0x8B}, 0},
        {"displacement cut by the end", {0x48, 0x8B, 0x05, 1, 2, 3}, 0},
        {"displacement ending at the end", {0x48, 0x8B, 0x05, 1, 2, 3, 4}, 0},
        {"not RIP-relative", {0x48, 0x8B, 0x45, 8, 0x8B, 0x04, 0x24, 0x90, 0x90, 0x90}, 0},
        {"one byte", {0xE8}, 0},
    };
    // One VM and one program object serve every case, so state left by one case must not spoil the
    // next.
    FilterVm vm;
    FilterProgram program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t size = uint32_t(c.data.size());
        Bytes encoded(size);
        x64CodeEncode(c.data.data(), size, c.position, encoded.data());
        EXPECT_TRUE(x64CodeVerify(vm, program, encoded.data(), c.data.data(), size, c.position));
    }
    // Only the fields change, and they become absolute: one target reached
    // from two places is stored the same way; other bytes stay.
    Bytes two = {0x48, 0x8B, 0x05, 0, 0, 0, 0, 0x90, 0xFF, 0x15, 0, 0, 0, 0, 0x8B, 0x45, 0x10, 0xE9, 0, 0, 0, 0};
    // RIP-relative fields count from the end of the instruction. A field at offset 3 ends at 7, so
    // 0x1000 − 7 reaches block offset 0x1000; the same holds for the fields at 10 and 18.
    put32(two, 3, 0x1000 - 7);
    put32(two, 10, 0x1000 - 14);
    put32(two, 18, 0x1000 - 22);
    Bytes encoded(two.size());
    x64CodeEncode(two.data(), uint32_t(two.size()), 0x40, encoded.data());
    // At position 0x40 the field at 3 sits at 0x43, and 0x43 + (0x1000 − 7) = 0x103C = 0x1000 +
    // 0x40 − 4. All three sites store that value; only the low 16 bits are compared.
    for (size_t at : {3, 10, 18}) EXPECT_EQ(encoded[at] | encoded[at + 1] << 8, 0x1000 + 0x40 - 4) << at;
    // Opcodes, ModRM bytes and the non-RIP-relative `8B 45 10` pass through unchanged.
    for (size_t at : {0, 1, 2, 7, 8, 9, 14, 15, 16, 17}) EXPECT_EQ(encoded[at], two[at]) << at;
}

TEST(FilterPlan, DetectsContent) {
    struct Case {
        const char* name;
        Bytes data;
        StandardFilter kind;
        uint32_t r0;
        uint64_t firstStart;
    };
    // Repeated English prose has no layout the planner recognises and must get no block.
    std::string text;
    for (int i = 0; i < 400; i++) text += "The quick brown fox jumps over the lazy dog. ";
    const Case cases[] = {
        {"pe32+ code section", fakePe(0x5000), kX64CodeFilter, 0, 0x400},
        {"pe32 code section", fakePe(0x5000, 0, 0x14C), StandardFilter::X86Call, 0, 0x400},
        {"elf text section", fakeElf(0x3000), StandardFilter::X86Call, 0, 0x1000},
        {"bmp 24-bit", fakeBmp(64, 64), StandardFilter::Rgb, 64 * 3 + 3, 54},
        {"wav 16-bit stereo", fakeWav(20000, 2), StandardFilter::Audio, 4, 44},
        {"records", fakeRecords(2000), StandardFilter::Delta, 12, 0},
        {"text", Bytes(text.begin(), text.end()), StandardFilter::None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrowArray<FilterBlock> blocks;
        // `planFilters` returns blocks in data order, each with a filter kind, parameters, start
        // and length.
        planFilters(c.data.data(), c.data.size(), blocks);
        if (c.kind == StandardFilter::None) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks[0].params.kind, c.kind);
        // For RGB, `r0` is the row's byte count plus 3; a 64-pixel row is 192 bytes, so 195.
        EXPECT_EQ(blocks[0].params.r0, c.r0);
        EXPECT_EQ(blocks[0].start, c.firstStart);
        uint64_t end = 0;
        for (size_t i = 0; i < blocks.size(); i++) {
            // Blocks may leave gaps but never overlap or go backwards.
            EXPECT_GE(blocks[i].start, end);
            end = blocks[i].start + blocks[i].length;
            EXPECT_LT(blocks[i].length, filterBlockLimit(c.kind));
            if (c.r0) {
                // Each block holds whole records; for RGB that is whole rows of `r0 − 3` bytes,
                // e.g. multiples of 192.
                EXPECT_EQ(blocks[i].length % (c.kind == StandardFilter::Rgb ? c.r0 - 3 : c.r0), 0u);
            }
        }
        // The last block ends within the data.
        EXPECT_LE(end, c.data.size());
    }
}

TEST(FilterPlan, TruncatedAndDamagedHeadersAreSafe) {
    // Every prefix of each file type, and the headers with wild fields: the
    // plan stays inside the data (ASan watches the reads).
    std::vector<Bytes> files = {fakePe(0x800), fakeElf(0x800), fakeBmp(20, 10), fakeWav(500, 1)};
    Bytes wild = fakePe(0x800);
    // The 32-bit field at 0x3C is set to 0xFFFFFFF0, far past the end of any file here.
    put32(wild, 0x3C, 0xFFFFFFF0);
    files.push_back(wild);
    Bytes wildSections = fakePe(0x800);
    // A 16-bit header field is raised to 0xFFFF and a 32-bit field deeper in the header to
    // 0x7FFFFFFF.
    put16(wildSections, 0x86, 0xFFFF);
    put32(wildSections, 0x80 + 24 + 0xF0 + 20, 0x7FFFFFFF);
    files.push_back(wildSections);
    Bytes wildBmp = fakeBmp(20, 10);
    // Offset 18 is the BMP width, set to its largest positive value.
    put32(wildBmp, 18, 0x7FFFFFFF);
    files.push_back(wildBmp);
    for (const Bytes& f : files)
        for (size_t n = 0; n <= f.size(); n += (n < 200 ? 1 : 97)) {
            GrowArray<FilterBlock> blocks;
            planFilters(f.data(), n, blocks);
            // However the header is damaged or cut, every block must end within the `n` bytes
            // handed over.
            for (size_t i = 0; i < blocks.size(); i++) EXPECT_LE(blocks[i].start + blocks[i].length, n);
        }
}

// Packs entries with the filtering compressor and unpacks them with one Unpacker.
struct FilteredRun {
    std::vector<Bytes> packed;
    uint32_t filtered = 0;

    // One compressor packs every entry, so a solid run carries its window and defined filter
    // programs from entry to entry. `filtersOn` false gives the same LZ coding with no filters,
    // for comparison.
    FilteredRun(const std::vector<Bytes>& entries, bool solid, bool filtersOn) {
        LzEncoderOptions options;
        FilteringLzCompressor compressor(options, filtersOn);
        for (size_t i = 0; i < entries.size(); i++) {
            GrowArray<uint8_t> out;
            uint8_t method = 0, version = 0;
            EXPECT_TRUE(compressor.compress(entries[i].data(), entries[i].size(), solid && i > 0, out, method, version));
            EXPECT_EQ(version, 29);
            packed.push_back(toBytes(out));
        }
        // The compressor's own count, which the tests compare with how many entries should have
        // been filtered.
        filtered = compressor.filteredEntries();
    }
    size_t total() const {
        size_t n = 0;
        for (const Bytes& p : packed) n += p.size();
        return n;
    }
    // One Unpacker reads every entry in order, each later entry marked solid when the run is, just
    // as it was packed.
    void expectUnpacksTo(const std::vector<Bytes>& entries, bool solid) const {
        MemoryPipe pipe;
        Unpacker unpacker(pipe);
        unpacker.init();
        for (size_t i = 0; i < entries.size(); i++) {
            SCOPED_TRACE(i);
            Bytes got = unpackWith(unpacker, pipe, packed[i], entries[i].size(), solid && i > 0);
            // The size is asserted first, so a length mismatch stops the entry before the byte
            // comparison.
            ASSERT_EQ(got.size(), entries[i].size());
            // `EXPECT_TRUE` on equality keeps large vectors out of the failure message.
            EXPECT_TRUE(got == entries[i]);
        }
    }
};

TEST(FilteredCompression, EachKindRoundTripsAndShrinks) {
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"pe32", fakePe(0x50000, 0, 0x14C)},  // two x86 blocks
        {"pe32+", fakePe(0x50000, 0, 0x8664, true)},  // two x86-64 blocks
        {"elf", fakeElf(0x8000)},
        {"bmp", fakeBmp(300, 200)},  // several RGB blocks
        {"wav", fakeWav(60000, 2)},
        {"records", fakeRecords(20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> entries = {c.data};
        // The same single entry is packed with filters and without; only the filtered run may
        // report a filtered entry and must come out smaller.
        FilteredRun with(entries, false, true), without(entries, false, false);
        EXPECT_EQ(with.filtered, 1u);
        EXPECT_EQ(without.filtered, 0u);
        EXPECT_LT(with.total(), without.total());
        // Only the filtered packing is unpacked, since the unfiltered one exercises no filter
        // path.
        with.expectUnpacksTo(entries, false);
    }
}

TEST(FilteredCompression, SolidRunReusesPrograms) {
    // Later entries name programs defined by earlier ones (no bytecode, no
    // program number when it is the last one), and x86 positions restart.
    std::vector<Bytes> entries = {fakePe(0x6000), fakeBmp(100, 50), fakePe(0x7000), Bytes(3000, 'x'), fakePe(0x6000),
                                  fakeBmp(100, 60)};
    FilteredRun run(entries, true, true);
    // Of the six entries, the two BMPs and three PEs can be filtered; at least four must be.
    EXPECT_GE(run.filtered, 4u);
    run.expectUnpacksTo(entries, true);
}

TEST(FilteredCompression, FilterThatDoesNotPayIsDropped) {
    // Calls with random targets gain nothing from the x86 filter.
    Bytes pe = fakePe(0x4000);
    uint32_t seed = 9;
    // The code section becomes random bytes with roughly a third E8, so call fields hold random
    // targets.
    for (size_t i = 0x400; i < 0x4400; i++) pe[i] = (rng(seed) % 3 == 0) ? 0xE8 : uint8_t(rng(seed));
    // A second, ordinary PE follows in the same solid run and must still unpack after an entry
    // whose filter was dropped.
    std::vector<Bytes> entries = {pe, fakePe(0x6000)};
    FilteredRun run(entries, true, true);
    run.expectUnpacksTo(entries, true);
}

TEST(FilterRecords, ReusedProgramOmitsNumberLengthAndBytecode) {
    // The state remembers the programs defined so far and the last one used, which decide what
    // each new record can leave out.
    FilterRecordState state;
    GrowArray<uint8_t> first, second, third, other;
    FilterBlock b;
    b.length = 1000;
    b.params = {StandardFilter::Delta, 3, 0};
    buildFilterRecord(state, b, first);
    buildFilterRecord(state, b, second);
    // A first record sets 0x80 (program number present) and 0x20 (length present); 0x10 is set on
    // every delta record here and not on the x86 one.
    EXPECT_EQ(first[0] & 0xF8, 0x80 | 0x20 | 0x10);
    EXPECT_GT(first.size(), 29u);  // carries the 29-byte bytecode
    // The same program with the same length again drops the number, the length and the bytecode,
    // leaving a record under 6 bytes.
    EXPECT_EQ(second[0] & 0xF8, 0x10);
    EXPECT_LT(second.size(), 6u);
    FilterBlock x86;
    x86.length = 1000;
    x86.params = {StandardFilter::X86Call};
    buildFilterRecord(state, x86, other);
    EXPECT_EQ(other[0] & 0xF8, 0x80 | 0x20);  // a new program always sends its length
    buildFilterRecord(state, b, third);
    EXPECT_EQ(third[0] & 0xF8, 0x80 | 0x10);  // back to program 0: number again, length remembered
    // The delta and x86 programs were each defined once, however often they were used.
    EXPECT_EQ(state.programCount, 2u);
}

}  // namespace
