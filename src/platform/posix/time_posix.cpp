// System file times on POSIX: 100 ns units since 1601-01-01 UTC, converted
// through the C library's local time.
#include <ctime>

#include "platform/time_value.h"

void TimeValue::fromFileTime(uint64_t fileTime) {
    // Only whole seconds reach localtime_r; the sub-second part is kept in remainder below.
    const time_t seconds = static_cast<time_t>(posixSecondsOf(fileTime));
    tm local{};
    // Year 0 marks a time the C library cannot express in local time.
    if (localtime_r(&seconds, &local) == nullptr) {
        year = 0;
        return;
    }
    year = static_cast<uint32_t>(local.tm_year + 1900);
    month = static_cast<uint32_t>(local.tm_mon + 1);
    day = static_cast<uint32_t>(local.tm_mday);
    hour = static_cast<uint32_t>(local.tm_hour);
    minute = static_cast<uint32_t>(local.tm_min);
    second = static_cast<uint32_t>(local.tm_sec);
    // The 100 ns ticks past the whole second, which toFileTime gives back.
    remainder = static_cast<uint32_t>(fileTime % kFileTimeTicksPerSecond);
}

uint64_t TimeValue::toFileTime() const {
    tm local{};
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hour);
    local.tm_min = static_cast<int>(minute);
    local.tm_sec = static_cast<int>(second);
    // -1 lets mktime decide whether daylight saving applies on that date.
    local.tm_isdst = -1;
    const time_t seconds = mktime(&local);
    // mktime returns -1 on failure, but in 1969 that value can be a real time, so it is accepted
    // in that year.
    if (seconds == static_cast<time_t>(-1) && year != 1969) return 0;
    return fileTimeOfPosix(static_cast<int64_t>(seconds), remainder * 100);
}
