#pragma once
// SOURCE_DATE_EPOCH, the build time that reproducible-build tools hand to
// every program of a build: ulk a takes no time of its own from the clock and
// stores no entry time newer than it, so the same tree gives the same bytes
// however recently its files were touched.
#include <cstdint>

#include "pack/archive_writer.h"

// Decimal seconds since 1970-01-01 00:00 UTC, digits only, up to the end of
// year 9999. False for anything else (empty, a sign, blanks, a fraction).
bool parseSourceDateEpoch(const char* text, uint64_t& seconds);
// The epoch second as the local time the archive stores.
TimeValue localTimeOfEpoch(uint64_t seconds);
// Every set time of the entry that is later than limit becomes limit.
void clampEntryTimes(WriterEntry& entry, const TimeValue& limit);
