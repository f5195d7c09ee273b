/*
 * Tests the CRC-32 helpers against known values, and checks that the raw update fed in two parts,
 * then inverted, matches the whole-buffer result.
 */
#include "driver/crc32.h"

#include <gtest/gtest.h>

#include <string>

TEST(Crc32, KnownValuesAndSplitUpdates) {
    EXPECT_EQ(crc32Of("", 0), 0u);
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
    std::string text = "The quick brown fox jumps over the lazy dog, more than eight bytes at a time";
    uint32_t whole = crc32Of(text.data(), text.size());
    // Splits step by 7 from 0, so the first split leaves the first part empty.
    for (size_t split = 0; split <= text.size(); split += 7) {
        // The register starts all ones, and only the final value is inverted.
        uint32_t reg = crc32Update(0xFFFFFFFFu, text.data(), split);
        reg = crc32Update(reg, text.data() + split, text.size() - split);
        EXPECT_EQ(~reg, whole);
    }
}
