#pragma once
// A local calendar time with a 100-nanosecond remainder; year 0 = not set.
#include <cstdint>

struct TimeValue {
    uint32_t year = 0;
    uint32_t month = 0;
    uint32_t day = 0;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
    uint32_t remainder = 0;  // 100 ns units, 0 to 9,999,999

    bool isSet() const { return year != 0; }
    void fromDosTime(uint32_t dosTime);
    uint32_t toDosTime() const;
    // System file times: 100 ns units since 1601-01-01 UTC.
    void fromFileTime(uint64_t fileTime);
    uint64_t toFileTime() const;
};
