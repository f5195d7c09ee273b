/*
 * Formats unsigned 64-bit values as decimal text, and builds the grouped form over the plain
 * digits.
 */
#include "driver/number_text.h"

#include <cstring>

void decimalDigits(uint64_t value, char* out) {
    char reversed[21];
    int count = 0;
    // The do-while writes at least one digit, so 0 gives "0".
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; i++) out[i] = reversed[count - 1 - i];
    out[count] = 0;
}

void groupDigits(uint64_t value, char separator, char* out, size_t size) {
    if (size == 0) return;
    char digits[21];
    decimalDigits(value, digits);
    size_t length = std::strlen(digits);
    size_t used = 0;
    for (size_t i = 0; i < length && used + 1 < size; i++) {
        // A separator goes before each digit whose remaining count, itself included, is a multiple
        // of three: 1234567 gives 1,234,567.
        if (separator != 0 && i != 0 && (length - i) % 3 == 0) {
            out[used++] = separator;
            if (used + 1 >= size) break;
        }
        out[used++] = digits[i];
    }
    out[used] = 0;
}
