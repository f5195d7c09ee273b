#pragma once
// Which stretches of an entry the writer filters, and with what. Detection
// looks at content, never at names: PE and ELF files for x86 code sections,
// uncompressed 24/32-bit BMP pixels, PCM WAV samples, and other data with a
// fixed record size that byte differences at that stride make smaller.
#include <cstddef>
#include <cstdint>

#include "driver/grow_array.h"
#include "pack/filter_encoders.h"

struct FilterBlock {
    uint64_t start = 0;   // offset in the entry
    uint32_t length = 0;  // below the kind's limit
    FilterParams params;
};

// Appends the blocks for data, in order and without overlap.
void planFilters(const uint8_t* data, size_t size, GrowArray<FilterBlock>& blocks);
