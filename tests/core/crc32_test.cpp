/*
 * Checks that three CRC-32 routines agree: the byte table, the folded one that uses carry-less
 * multiplication, and crc32Update, whatever path it picks. The running register starts at
 * 0xFFFFFFFF and is complemented at the end. crc32Of does both steps, so the results of the update
 * functions are compared after ~. Data is split, offset and chunked so that a register carried
 * between calls must give the checksum of the whole.
 */
#include "core/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/crc32_internal.h"

TEST(Crc32, KnownValuesAndSplitUpdates) {
    // With no bytes the register stays 0xFFFFFFFF, whose complement is 0.
    EXPECT_EQ(crc32Of("", 0), 0u);
    // 0xCBF43926 is the standard CRC-32 check value of the nine digits.
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(~crc32UpdateTable(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
    std::string text = "The quick brown fox jumps over the lazy dog, more than eight bytes at a time";
    uint32_t whole = crc32Of(text.data(), text.size());
    // Splits at 0, 7, 14 and so on, including an empty first part, and resumes with the
    // uncomplemented register.
    for (size_t split = 0; split <= text.size(); split += 7) {
        uint32_t reg = crc32Update(0xFFFFFFFFu, text.data(), split);
        reg = crc32Update(reg, text.data() + split, text.size() - split);
        EXPECT_EQ(~reg, whole);
    }
}

// The folded path must agree with the table for every length around its
// block sizes, at every alignment and from any running register.
TEST(Crc32, FoldedMatchesTable) {
    if (!crc32HardwareAvailable()) GTEST_SKIP() << "no carry-less multiplication on this processor";
    std::mt19937 random(12345);
    // Sixteen offsets with lengths up to 300 need 316 bytes; the extra 100003 bytes give the long
    // run.
    std::vector<uint8_t> buffer(300 + 16 + 100003);
    for (auto& b : buffer) b = uint8_t(random());

    std::string digits = "123456789";
    // The first check covers only 9 bytes; the padding then gives a 73-byte input for the
    // comparison with the table.
    digits.append(64, 'x');  // long enough to take the folded path
    EXPECT_EQ(~crc32UpdateFolded(0xFFFFFFFFu, digits.data(), 9), 0xCBF43926u);
    EXPECT_EQ(crc32UpdateFolded(0xFFFFFFFFu, digits.data(), digits.size()),
              crc32UpdateTable(0xFFFFFFFFu, digits.data(), digits.size()));

    // Starting from 0 or from any register, not only the initial one, covers resuming in the
    // middle of a stream.
    const uint32_t starts[] = {0xFFFFFFFFu, 0, 0x12345678u};
    for (uint32_t start : starts)
        for (size_t offset = 0; offset < 16; offset++)
            for (size_t length = 0; length <= 300; length++) {
                const uint8_t* p = buffer.data() + offset;
                ASSERT_EQ(crc32UpdateFolded(start, p, length), crc32UpdateTable(start, p, length))
                    << "start " << start << " offset " << offset << " length " << length;
            }
    // Many 64-byte rounds and an odd tail.
    for (size_t offset : {0, 5}) {
        const uint8_t* p = buffer.data() + offset;
        // 100303 bytes: 1567 rounds of 64 bytes and a tail of 15.
        size_t length = buffer.size() - 16;
        EXPECT_EQ(crc32UpdateFolded(0xFFFFFFFFu, p, length), crc32UpdateTable(0xFFFFFFFFu, p, length));
    }
}

// Whatever path crc32Update picks, random chunkings of one buffer give the
// checksum of the whole.
TEST(Crc32, RandomChunkingsGiveTheWholeChecksum) {
    std::mt19937 random(777);
    for (size_t size : {1000, 4099, 70001}) {
        std::vector<uint8_t> buffer(size);
        for (auto& b : buffer) b = uint8_t(random());
        const uint32_t whole = ~crc32UpdateTable(0xFFFFFFFFu, buffer.data(), size);
        EXPECT_EQ(crc32Of(buffer.data(), size), whole);
        for (int round = 0; round < 20; round++) {
            uint32_t reg = 0xFFFFFFFFu, folded = 0xFFFFFFFFu;
            for (size_t at = 0; at < size;) {
                // The first ten rounds use chunks under 200 bytes and the rest chunks under 5000.
                // A draw of 0 gives an empty update, which must leave the register as it was.
                size_t chunk = std::min<size_t>(size - at, random() % (round < 10 ? 200 : 5000));
                reg = crc32Update(reg, buffer.data() + at, chunk);
                if (crc32HardwareAvailable()) folded = crc32UpdateFolded(folded, buffer.data() + at, chunk);
                at += chunk;
            }
            EXPECT_EQ(~reg, whole) << "size " << size << " round " << round;
            if (crc32HardwareAvailable()) {
                EXPECT_EQ(~folded, whole) << "size " << size << " round " << round;
            }
        }
    }
}
