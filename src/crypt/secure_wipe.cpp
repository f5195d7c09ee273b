/*
 * Writes zeros one byte at a time; a size of zero writes nothing.
 */
#include "crypt/secure_wipe.h"

void secureWipe(void* data, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size-- > 0) *p++ = 0;
}
