#pragma once
// Sizes and times as the user's locale writes them (replace prompt).
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Digits in the locale's groups; plain grouping with the locale's
// separator when the system cannot format. out: 32 bytes.
void formatNumber(uint64_t value, char* out, size_t size);
// "modified on <date> <time>" for a time already in local time.
void formatModifiedOn(const SYSTEMTIME& time, char* out, size_t size);
