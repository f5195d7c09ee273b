/*
 * Holds a password in a fixed 128-byte buffer and wipes it through secureWipe.
 */
#include "crypt/password.h"

#include <cstring>

#include "crypt/key_cache.h"
#include "crypt/secure_wipe.h"

static_assert(Password::kCapacity == keyPasswordSize, "a password and its cached copy hold the same bytes");

bool Password::assign(const char* text) {
    const size_t length = std::strlen(text);
    // 127 bytes plus the terminator is the longest text that fits.
    if (length >= kCapacity) return false;
    std::memcpy(data, text, length + 1);
    return true;
}

void Password::wipe() { secureWipe(data, sizeof data); }
