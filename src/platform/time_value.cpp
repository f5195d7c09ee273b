// Packed DOS date-times; the system file-time conversions are in the backends.
#include "platform/time_value.h"

uint32_t TimeValue::toDosTime() const {
    // The packed year counts from 1980 in 7 bits: a time outside 1980..2107
    // becomes the nearest end instead of wrapping into another century.
    if (year < 1980) return 1u << 21 | 1u << 16;  // 1980-01-01 00:00:00
    if (year > 2107) return 127u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u;
    return (second / 2) | minute << 5 | hour << 11 | day << 16 | month << 21 | (year - 1980) << 25;
}

void TimeValue::fromDosTime(uint32_t dosTime) {
    second = (dosTime & 0x1F) * 2;
    minute = (dosTime >> 5) & 0x3F;
    hour = (dosTime >> 11) & 0x1F;
    day = (dosTime >> 16) & 0x1F;
    month = (dosTime >> 21) & 0x0F;
    year = (dosTime >> 25) + 1980;
    remainder = 0;
}
