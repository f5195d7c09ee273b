// The data pipe on its own: bounded packed reads, the packed CRC of split
// parts, decryption in whole blocks, and the three unpacked targets.
#include "archive/data_pipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "crypt/key_cache.h"
#include "core/crc32.h"
#include "core/run_state.h"
#include "core/system_hooks.h"
#include "extract/extract_fixture.h"


namespace {

// An Archive whose file holds the given bytes, positioned at 0.
struct RawSource {
    TempDir temp;
    Archive archive;
    explicit RawSource(const std::string& bytes) {
        writeFile(temp / "raw.bin", bytes);
        EXPECT_TRUE(archive.open((temp / "raw.bin").c_str(), nullptr));
    }
};

}  // namespace

TEST(DataPipe, PackedReadsStopAtThePackedSizeAndHashSplitParts) {
    TestRun run;
    RawSource source("0123456789abcdefXYZ");
    FileHeader header;
    header.flags = FileSplitAfter;
    DataPipe pipe;
    PipeEntry entry;
    entry.packedSize = 16;
    pipe.prepareEntry(source.archive, header, entry);
    EXPECT_TRUE(pipe.nextVolumeNeeded);
    pipe.nextVolumeNeeded = false;  // no next volume here: the part ends the entry
    pipe.archiveLength = 19;
    uint8_t buffer[64];
    EXPECT_EQ(pipe.readPacked(buffer, 10), 10);
    EXPECT_EQ(pipe.readPacked(buffer + 10, 64 - 10), 6);  // never past the entry's data
    EXPECT_EQ(pipe.readPacked(buffer, 64), 0);
    EXPECT_EQ(~pipe.packedCrc, crc32Of("0123456789abcdef", 16));
    EXPECT_EQ(pipe.packedRead, 16u);
    EXPECT_EQ(run.services.lastTotal, 19u);
    EXPECT_EQ(run.services.lastDone, 16u);

    // The next entry starts its counters and CRCs afresh.
    entry.packedSize = 3;
    pipe.prepareEntry(source.archive, header, entry);
    pipe.nextVolumeNeeded = false;
    EXPECT_EQ(pipe.readPacked(buffer, 64), 3);
    EXPECT_EQ(~pipe.packedCrc, crc32Of("XYZ", 3));
    EXPECT_EQ(pipe.packedRead, 3u);

    source.archive.close();
    pipe.packedLeft = 3;
    EXPECT_EQ(pipe.readPacked(buffer, 3), -1);  // source closed
}

TEST(DataPipe, DecryptsInWholeBlocks) {
    TestRun run;
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string plain(48, 0);
    for (size_t i = 0; i < plain.size(); i++) plain[i] = char(i * 7);
    std::string cipher = plain;
    AesEncryptor encryptor;
    ASSERT_TRUE(setupEncryptionKey(encryptor, "pw", salt, false));
    encryptor.encryptInPlace(reinterpret_cast<uint8_t*>(cipher.data()), int64_t(cipher.size()));

    RawSource source(cipher);
    FileHeader header;
    header.flags = FileEncrypted | FileSalt;
    header.unpackVersion = 29;
    std::memcpy(header.salt, salt, sizeof salt);
    DataPipe pipe;
    PipeEntry entry;
    entry.packedSize = 48;
    entry.password = "pw";
    pipe.prepareEntry(source.archive, header, entry);
    // Whole blocks come out decrypted. A count that is not a multiple of 16
    // would have the decryption reach past it, so it is refused untouched.
    uint8_t buffer[64] = {};
    EXPECT_EQ(pipe.readPacked(buffer, 32), 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 32), plain.substr(0, 32));
    uint8_t guarded[32];
    std::memset(guarded, 0xEE, sizeof guarded);
    EXPECT_EQ(pipe.readPacked(guarded, 4), -1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guarded), 32), std::string(32, char(0xEE)));
    EXPECT_EQ(pipe.readPacked(buffer, 16), 16);  // the refused call read nothing
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 16), plain.substr(32, 16));
    EXPECT_EQ(pipe.decryptionMethod, 29u);

    // Without a password, or for an entry that is not encrypted, nothing is decrypted.
    entry.password = "";
    pipe.prepareEntry(source.archive, header, entry);
    EXPECT_EQ(pipe.decryptionMethod, 0u);
    entry.password = "pw";
    header.flags = 0;
    pipe.prepareEntry(source.archive, header, entry);
    EXPECT_EQ(pipe.decryptionMethod, 0u);
}

TEST(DataPipe, UnpackedTargets) {
    TestRun run;
    RawSource source("");
    FileHeader header;
    const auto write = [](DataPipe& pipe, const char* text) {
        pipe.writeUnpacked(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    };
    std::vector<uint8_t> memory(10, 0);
    DataPipe pipe;
    PipeEntry toMemory;
    toMemory.memory = memory.data();
    toMemory.memorySize = 10;
    pipe.prepareEntry(source.archive, header, toMemory);
    write(pipe, "abcdef");
    write(pipe, "ghijkl");  // does not fit whole: dropped
    write(pipe, "mnop");
    EXPECT_EQ(std::string(memory.begin(), memory.end()), "abcdefmnop");
    EXPECT_EQ(~pipe.unpackedCrc, crc32Of("abcdefghijklmnop", 16));  // the CRC sees every byte

    // Testing: no target, the CRC only. A solid entry decoded to keep the
    // stream in step: not even that.
    pipe.prepareEntry(source.archive, header, PipeEntry{});
    write(pipe, "xyz");
    EXPECT_EQ(std::string(memory.begin(), memory.end()), "abcdefmnop");
    EXPECT_EQ(~pipe.unpackedCrc, crc32Of("xyz", 3));
    PipeEntry skipped;
    skipped.checkCrc = false;
    pipe.prepareEntry(source.archive, header, skipped);
    write(pipe, "xyz");
    EXPECT_EQ(pipe.unpackedCrc, 0xFFFFFFFFu);
}

TEST(DataPipe, StoredCopyWritesTheUnpackedSizeAndReadsEverything) {
    TestRun run;
    RawSource source(std::string(100, 'p'));
    TempDir temp;
    File output;
    ASSERT_TRUE(output.create((temp / "stored.bin").c_str(), nullptr));
    DataPipe pipe;
    PipeEntry entry;
    entry.packedSize = 100;
    entry.file = &output;
    FileHeader header;
    pipe.prepareEntry(source.archive, header, entry);
    pipe.copyStored(40);
    EXPECT_EQ(pipe.packedRead, 100u);
    EXPECT_EQ(output.length(), 40);
    EXPECT_EQ(~pipe.unpackedCrc, crc32Of(std::string(40, 'p').data(), 40));
    output.close();
}

TEST(DataPipe, CancelEndsTheRunAtTheNextCheck) {
    TestRun run;
    DataPipe pipe;  // no target: writes only feed the CRC
    static uint32_t now = 5000;
    systemHooks().tickCountMs = [] { return now; };
    resetAbortCheckClock();
    runState().cancel = CancelState::Requested;
    pipe.writeUnpacked(reinterpret_cast<const uint8_t*>("a"), 1);  // within the first 100 ms: not seen
    now += 100;
    pipe.writeUnpacked(reinterpret_cast<const uint8_t*>("a"), 1);  // 100 ms: still not seen
    now += 1;
    try {
        pipe.writeUnpacked(reinterpret_cast<const uint8_t*>("b"), 1);
        FAIL() << "the cancel was not noticed";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.code, 255);
    }
}

TEST(DataPipe, AFailedWriteEndsTheRunAndRemovesTheRunsOpenOutputs) {
    TestRun run;
    TempDir temp;
    File partial;
    ASSERT_TRUE(partial.create((temp / "partial.bin").c_str(), nullptr));
    partial.write("abc", 3);
    File full;
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no always-full device on this system";
    ASSERT_TRUE(full.open("/dev/full", nullptr, true));
    RawSource source("");
    DataPipe pipe;
    PipeEntry entry;
    entry.file = &full;
    FileHeader header;
    pipe.prepareEntry(source.archive, header, entry);
    try {
        pipe.writeUnpacked(reinterpret_cast<const uint8_t*>("xyz"), 3);
        FAIL() << "the write error was not fatal";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.code, 5);
    }
    EXPECT_TRUE(run.services.hasLine("Write error in the file /dev/full. Probably the disk is full"));
    EXPECT_FALSE(fs::exists(temp / "partial.bin"));
}
