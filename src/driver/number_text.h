#pragma once
// Decimal digits of a size, plain or in groups of three. Sizes are shown
// unsigned, so sizes of 2 GB and more never appear negative.
#include <cstddef>
#include <cstdint>

// The decimal digits of value; out has room for 21 characters.
void decimalDigits(uint64_t value, char* out);
// The digits in groups of three joined by separator (none when 0); cut to size.
void groupDigits(uint64_t value, char separator, char* out, size_t size);
