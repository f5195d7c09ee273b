// System file times through the kernel's local-time conversions.
#include <windows.h>

#include "platform/time_value.h"
#include "platform/win32/filetime.h"

// Turns a UTC file time into local calendar fields, with year 0 marking a failed conversion.
// remainder keeps the sub-second part in 100-ns units: the local time minus the same time with
// milliseconds zeroed. For example, a local time 0.25 s past a whole second gives 2500000.
void TimeValue::fromFileTime(uint64_t fileTime) {
    const FILETIME utc = toFiletime(fileTime);
    FILETIME local;
    SYSTEMTIME fields;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &fields)) {
        year = 0;
        return;
    }
    year = fields.wYear;
    month = fields.wMonth;
    day = fields.wDay;
    hour = fields.wHour;
    minute = fields.wMinute;
    second = fields.wSecond;
    fields.wMilliseconds = 0;
    FILETIME whole;
    SystemTimeToFileTime(&fields, &whole);
    remainder = local.dwLowDateTime - whole.dwLowDateTime;
}

// Rebuilds the whole-second local time from the fields, adds remainder back, then converts to UTC.
// It gives 0 when either conversion fails, for example for fields left with year 0.
uint64_t TimeValue::toFileTime() const {
    SYSTEMTIME fields{};
    fields.wYear = static_cast<WORD>(year);
    fields.wMonth = static_cast<WORD>(month);
    fields.wDay = static_cast<WORD>(day);
    fields.wHour = static_cast<WORD>(hour);
    fields.wMinute = static_cast<WORD>(minute);
    fields.wSecond = static_cast<WORD>(second);
    FILETIME local;
    if (!SystemTimeToFileTime(&fields, &local)) return 0;
    const FILETIME withRemainder = toFiletime(fromFiletime(local) + remainder);
    FILETIME utc;
    if (!LocalFileTimeToFileTime(&withRemainder, &utc)) return 0;
    return fromFiletime(utc);
}
