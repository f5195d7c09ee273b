#pragma once
// Environment variables in text: every %NAME% of a defined variable becomes
// its value, an undefined one stays as written.
#include <cstddef>

// False when the expanded text with its terminator does not fit capacity;
// output is then the empty string (capacity > 0).
bool expandEnvironment(const char* source, char* output, size_t capacity);
