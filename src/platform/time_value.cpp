// Packed DOS date-times; the system file-time conversions are in the backends.
#include "platform/time_value.h"

uint32_t TimeValue::toDosTime() const {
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
