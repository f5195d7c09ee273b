// SOURCE_DATE_EPOCH: its parsing and the clamping of entry times.
#include <gtest/gtest.h>

#include "cli/source_date.h"

// Only a bare run of decimal digits up to 253402300799 is accepted. Signs, blanks, decimal points,
// hex and values that overflow are refused.
TEST(SourceDateEpoch, AcceptsOnlyPlainDecimalSeconds) {
    struct Case {
        const char* text;
        bool valid;
        uint64_t seconds;
    } cases[] = {
        {"0", true, 0},
        {"1700000000", true, 1700000000},
        {"253402300799", true, 253402300799},  // the last second of 9999
        {"253402300800", false, 0},
        {"99999999999999999999999", false, 0},  // would wrap 64 bits
        {"", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"1.5", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // A value no case expects, so a valid parse can be seen to overwrite it.
        uint64_t seconds = 12345;
        EXPECT_EQ(parseSourceDateEpoch(c.text, seconds), c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(SourceDateEpoch, ClampsNewerTimesAndKeepsOlderAndUnsetOnes) {
    // remainder counts 100 ns steps within the second, so 9999999 is the last step before the next
    // second.
    auto at = [](uint32_t year, uint32_t month, uint32_t day, uint32_t second, uint32_t remainder) {
        TimeValue time;
        time.year = year;
        time.month = month;
        time.day = day;
        time.hour = 12;
        time.second = second;
        time.remainder = remainder;
        return time;
    };
    const TimeValue limit = at(2024, 5, 10, 30, 0);
    WriterEntry entry;
    entry.mtime = at(2024, 5, 10, 30, 1);  // 100 ns later
    entry.ctime = at(2025, 1, 1, 0, 0);
    entry.atime = at(2024, 5, 10, 29, 9999999);  // just earlier: kept
    // mtime, 100 ns past the limit, and ctime, months past it, are set back to the limit; atime,
    // 100 ns before the limit, stays as it is.
    clampEntryTimes(entry, limit);
    for (const TimeValue* time : {&entry.mtime, &entry.ctime}) {
        EXPECT_EQ(time->year, 2024u);
        EXPECT_EQ(time->day, 10u);
        EXPECT_EQ(time->second, 30u);
        EXPECT_EQ(time->remainder, 0u);
    }
    EXPECT_EQ(entry.atime.second, 29u);
    EXPECT_EQ(entry.atime.remainder, 9999999u);
    // An unset archivingTime stays unset rather than being clamped to the limit.
    EXPECT_FALSE(entry.archivingTime.isSet());
}
