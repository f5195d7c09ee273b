// Entries that the writer takes a chunk at a time: headers written before
// their data and patched after it, parts spread over volumes, encryption
// across chunk edges, and the fall-back to storing, which takes back what
// was written, volumes included.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive.h"
#include "extract_fixture.h"
#include "pack/filter_compressor.h"
#include "pack/packed_source.h"
#include "support/expanding_compressor.h"

namespace {

// Data that codes neither well nor badly, different for every seed.
std::string mixed(uint32_t seed, size_t size) {
    std::string data(size, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        data[i] = (x >> 24) < 64 ? char(x >> 16) : char('a' + (x >> 27));
    }
    return data;
}


struct Input {
    std::string name, data;
    uint64_t claimedSize = 0;  // 0: the data's size
};

std::vector<std::string> writeStreamed(const std::string& path, const std::vector<Input>& inputs,
                                       ArchiveWriterOptions options, EntryCompressor* compressor) {
    FileSink sink(path, options.volumeSize != 0, false);
    ArchiveWriter writer(sink, options);
    EXPECT_TRUE(writer.begin());
    for (const Input& input : inputs) {
        WriterEntry entry;
        entry.name = input.name;
        entry.mtime.fromDosTime(0x52CF645C);
        MemoryReader reader(reinterpret_cast<const uint8_t*>(input.data.data()), input.data.size());
        const uint64_t expected = input.claimedSize ? input.claimedSize : input.data.size();
        CompressingSource source(reader, compressor, writer.solidContinues(), !options.solid, expected);
        EXPECT_TRUE(writer.addStream(entry, expected, source)) << input.name;
    }
    EXPECT_TRUE(writer.finish());
    return sink.written;
}

struct HeaderFields {
    uint16_t flags;
    uint8_t method;
    uint64_t unpackedSize;
};

// The headers of the archive's file entries in its first volume.
std::vector<HeaderFields> headersOf(const std::string& path) {
    Archive archive;
    std::vector<HeaderFields> headers;
    if (!archive.openArchive(path.c_str(), nullptr)) return headers;
    while (archive.findBlockOfType(BlockFile) != 0) {
        const FileHeader& h = archive.fileHeader;
        headers.push_back({h.flags, h.method, h.unpackedSize});
        archive.skipToNextBlock();
    }
    return headers;
}

}  // namespace

TEST(StreamedWriter, RoundTripThroughVolumesEncryptionAndSolidRuns) {
    // Around the chunk size: one byte under, exactly one chunk (coded whole),
    // and a little over (streamed in two chunks).
    const std::vector<Input> inputs = {{"small.txt", mixed(1, 3000)},
                                       {"under.bin", mixed(2, kStreamChunk - 1)},
                                       {"exact.bin", mixed(3, kStreamChunk)},
                                       {"over.bin", mixed(4, kStreamChunk + 300001)},
                                       {"after.txt", mixed(5, 100)}};
    struct Case {
        const char* what;
        bool store;
        bool solid;
        uint64_t volumeSize;
        bool encryptHeaders;
    } cases[] = {
        {"stored", true, false, 0, false},
        {"stored in volumes", true, false, 3000000, false},
        {"stored, encrypted headers, volumes", true, false, 2500000, true},
        {"LZ, solid, encrypted headers, volumes", false, true, 2000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        LzEncoderOptions fast;
        fast.level = 1;
        fast.windowSize = 0x10000;  // keeps the 32-bit sanitizer run inside its address space
        FilteringLzCompressor lz(fast, false);
        StoreCompressor store;
        ArchiveWriterOptions options;
        options.solid = c.solid;
        options.volumeSize = c.volumeSize;
        if (c.encryptHeaders) {
            options.password = "secret";
            options.encryptHeaders = true;
        }
        const auto volumes =
            writeStreamed(temp / "a.ulk", inputs, options, c.store ? static_cast<EntryCompressor*>(&store) : &lz);
        EXPECT_EQ(volumes.size() > 1, c.volumeSize != 0);
        RunSetup setup;
        setup.destination = temp / "out/";
        setup.password = options.password;
        RunResult result = runExtract(volumes[0], setup);
        EXPECT_EQ(result.exitCode, 0);
        for (const Input& input : inputs) EXPECT_TRUE(readFile(temp / ("out/" + input.name)) == input.data) << input.name;
    }
}

TEST(StreamedWriter, CodingThatDoesNotShrinkIsTakenBackAndStored) {
    TempDir temp;
    ExpandingCompressor expanding;
    ArchiveWriterOptions options;
    options.volumeSize = 3000000;  // the coded entry first spreads over several volumes
    const std::string big = mixed(5, 10 * 1024 * 1024);
    const auto volumes = writeStreamed(temp / "a.ulk", {{"big.bin", big}, {"next.txt", "next"}}, options, &expanding);
    // Stored: 10 MB in 3 MB volumes; the coded try had made one byte more.
    EXPECT_EQ(volumes.size(), 4u);
    for (const std::string& name : volumes) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_FALSE(fs::exists(temp / "a.part5.ulk"));
    const auto headers = headersOf(volumes[0]);
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers[0].method, MethodStored);
    RunSetup setup;
    setup.destination = temp / "out/";
    RunResult result = runExtract(volumes[0], setup);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(readFile(temp / "out/big.bin") == big);
    EXPECT_EQ(readFile(temp / "out/next.txt"), "next");
}

TEST(StreamedWriter, ExpectedSizesNearFourGigabytesTakeTheLargeFields) {
    TempDir temp;
    StoreCompressor store;
    const std::string big = mixed(6, 5 * 1024 * 1024);
    // The size found for the file decides, before any byte is read.
    writeStreamed(temp / "a.ulk", {{"near.bin", big, 0xF0000000u}, {"plain.bin", big}}, {}, &store);
    const auto headers = headersOf(temp / "a.ulk");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_NE(headers[0].flags & FileLargeSizes, 0);
    EXPECT_EQ(headers[0].unpackedSize, big.size());
    EXPECT_EQ(headers[1].flags & FileLargeSizes, 0);
    RunSetup setup;
    setup.destination = temp / "out/";
    EXPECT_EQ(runExtract(temp / "a.ulk", setup).exitCode, 0);
    EXPECT_TRUE(readFile(temp / "out/near.bin") == big);
}
