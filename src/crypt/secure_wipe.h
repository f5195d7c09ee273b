#pragma once
// Zeroes memory that held a secret. The stores go through a volatile pointer,
// so the compiler cannot drop them as dead even when the memory is released
// right after.
#include <cstddef>

void secureWipe(void* data, size_t size);
