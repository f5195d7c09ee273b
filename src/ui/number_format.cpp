/*
 * Writes byte counts and modification times for the replace prompt the way the user's locale does,
 * falling back to plain three-digit grouping when the system formatter fails.
 */
#include "ui/number_format.h"

#include <cstdio>

#include "core/messages.h"
#include "driver/number_text.h"

namespace {

// Asked each time: only the replace prompt shows numbers.
char thousandsSeparator() {
    char text[8];
    // Only the first byte of the locale's separator is used; a failed query gives a comma.
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text) > 0 ? text[0] : ',';
}

}  // namespace

void formatNumber(uint64_t value, char* out, size_t size) {
    char separator[2] = {thousandsSeparator(), 0};
    char digits[21];
    decimalDigits(value, digits);
    char decimal[] = ".";
    NUMBERFMTA format = {};
    format.NumDigits = 0;
    format.LeadingZero = 0;
    format.Grouping = 3;
    format.lpDecimalSep = decimal;
    format.lpThousandSep = separator;
    format.NegativeOrder = 0;
    // No decimals, groups of three: 1234567 with a comma separator becomes "1,234,567".
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, out, int(size)) == 0)
        groupDigits(value, separator[0], out, size);
}

void formatModifiedOn(const SYSTEMTIME& time, char* out, size_t size) {
    // Both start empty, so a failing date or time call leaves a blank rather than garbage.
    char date[50] = "", clock[50] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof clock);
    std::snprintf(out, size, "%s %s %s", loadText(MsgModifiedOn), date, clock);
}
