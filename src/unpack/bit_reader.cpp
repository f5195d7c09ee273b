/*
 * Allocates and fills the BitReader buffer: the constructor zeroes all kBufferSize + kSlack bytes,
 * and load copies data in, zeroes what follows it and rewinds.
 */
#include "unpack/bit_reader.h"

#include <algorithm>
#include <cstdlib>

#include "core/error_accounting.h"

BitReader::BitReader() {
    buffer = static_cast<uint8_t*>(std::calloc(kBufferSize + kSlack, 1));
    if (buffer == nullptr) outOfMemory();
}

BitReader::~BitReader() { std::free(buffer); }

int32_t BitReader::load(const uint8_t* data, size_t size) {
    // Sizes above 32768 keep only the first 32768 bytes.
    int32_t kept = static_cast<int32_t>(std::min<size_t>(size, kBufferSize));
    if (kept > 0) std::memcpy(buffer, data, static_cast<size_t>(kept));
    // Zero what a bounded parser may peek at after the kept bytes.
    std::memset(buffer + kept, 0, static_cast<size_t>(std::min(kBufferSize - kept, kSlack) + kSlack));
    rewind();
    return kept;
}
