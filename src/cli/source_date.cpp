#include "cli/source_date.h"

#include <tuple>

namespace {

constexpr uint64_t kLastSecondOf9999 = 253402300799;

auto order(const TimeValue& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.remainder);
}

}  // namespace

bool parseSourceDateEpoch(const char* text, uint64_t& seconds) {
    if (text == nullptr || *text == 0) return false;
    uint64_t value = 0;
    for (const char* p = text; *p != 0; p++) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + uint64_t(*p - '0');
        if (value > kLastSecondOf9999) return false;
    }
    seconds = value;
    return true;
}

TimeValue localTimeOfEpoch(uint64_t seconds) {
    TimeValue time;
    time.fromFileTime(fileTimeOfPosix(static_cast<int64_t>(seconds), 0));
    return time;
}

// Stored times are local calendar times, so they are compared as such: field
// by field, with no trip through the system's conversions.
void clampEntryTimes(WriterEntry& entry, const TimeValue& limit) {
    for (TimeValue* time : {&entry.mtime, &entry.ctime, &entry.atime, &entry.archivingTime}) {
        if (time->isSet() && order(*time) > order(limit)) *time = limit;
    }
}
