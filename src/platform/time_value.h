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

// System file times against POSIX times (seconds since 1970-01-01 UTC), the
// one conversion between the two counts.
constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// The file time of a POSIX time; 0 for a time before 1601.
inline uint64_t fileTimeOfPosix(int64_t seconds, uint32_t nanoseconds) {
    const int64_t since1601 = seconds + kSecondsFrom1601To1970;
    if (since1601 < 0) return 0;
    return static_cast<uint64_t>(since1601) * kFileTimeTicksPerSecond + nanoseconds / 100;
}
// The POSIX seconds of a file time, and the nanoseconds past them.
inline int64_t posixSecondsOf(uint64_t fileTime) {
    return static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kSecondsFrom1601To1970;
}
inline uint32_t posixNanosecondsOf(uint64_t fileTime) {
    return static_cast<uint32_t>(fileTime % kFileTimeTicksPerSecond) * 100;
}
