// Solid archives: an entry that is not selected is decoded and discarded
// ("Skipping"), so that the entries after it still decode from the shared
// window.
#include <gtest/gtest.h>

#include "extract/extract_fixture.h"
#include "pack/lz_encoder.h"

namespace {

// Compresses with the LZ encoder, carrying its window from entry to entry
// the way a solid archive needs.
struct LzCompressor : EntryCompressor {
    LzEncoder encoder;
    bool compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out, uint8_t& method,
                  uint8_t& unpackVersion) override {
        encoder.beginEntry(out, solidContinue);
        encoder.encode(data, size);
        encoder.finishEntry();
        method = 0x33;
        unpackVersion = 29;
        return true;
    }
    void beginStream(const uint8_t*, size_t, uint64_t, bool solidContinue, GrowArray<uint8_t>& out,
                     uint8_t& method, uint8_t& unpackVersion) override {
        encoder.beginEntry(out, solidContinue);
        method = 0x33;
        unpackVersion = 29;
    }
    void streamData(const uint8_t* data, size_t size) override { encoder.encode(data, size); }
    void endStream() override { encoder.finishEntry(); }
};

std::string text(unsigned seed, size_t size) {
    std::string data;
    uint32_t x = seed;
    while (data.size() < size) {
        x = x * 1103515245u + 12345u;
        data += "word" + std::to_string((x >> 16) % 50) + " ";
    }
    return data.substr(0, size);
}

}  // namespace

TEST(SolidArchive, SkippedEntriesKeepTheStreamInStep) {
    TempDir temp;
    LzCompressor compressor;
    ArchiveWriterOptions options;
    options.compressor = &compressor;
    options.solid = true;
    std::string shared = text(1, 20000);
    std::string archive = temp / "solid.ulk";
    // The later entries repeat the earlier ones: they decode only from the
    // window that the skipped entry has filled.
    writeArchive(archive, {{"a.txt", shared}, {"__ulk_skip.tmp", shared + text(2, 5000)},
                           {"b.txt", text(2, 5000) + shared}},
                 options);
    RunSetup setup;
    setup.destination = temp / "out/";
    RunResult result = runExtract(archive, setup);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_TRUE(result.hasLine("Skipping __ulk_skip.tmp"));
    EXPECT_FALSE(fs::exists(temp / "out/__ulk_skip.tmp"));
    EXPECT_EQ(readFile(temp / "out/a.txt"), shared);
    EXPECT_EQ(readFile(temp / "out/b.txt"), text(2, 5000) + shared);
}

TEST(SolidArchive, RefusedNamesAreStillDecoded) {
    TempDir temp;
    LzCompressor compressor;
    ArchiveWriterOptions options;
    options.compressor = &compressor;
    options.solid = true;
    std::string shared = text(3, 20000);
    std::string archive = temp / "refused.ulk";
    writeArchive(archive, {{"con", shared}, {"after.txt", shared + shared}}, options);
    RunSetup setup;
    setup.destination = temp / "out/";
    RunResult result = runExtract(archive, setup);
    EXPECT_EQ(result.exitCode, 9);
    EXPECT_EQ(result.errors, std::vector<std::string>{"Cannot create con"});
    EXPECT_EQ(readFile(temp / "out/after.txt"), shared + shared);
}
