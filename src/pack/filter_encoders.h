#pragma once
// The writer's halves of the standard filters: each turns original bytes into
// the block that the reader's native filter turns back into them. Parameters
// mirror the registers of the filter record (r0, r1) and the block's position
// in the entry (r6 at run time).
#include <cstdint>

#include "unpack/standard_filters.h"

struct FilterParams {
    StandardFilter kind = StandardFilter::None;
    uint32_t r0 = 0;  // delta/audio: channels; RGB: row width + 3
    uint32_t r1 = 0;  // RGB: first byte of the green-subtraction triplets
};

// Writes the encoded form of data[0..size) to out (size bytes, no overlap).
// position is the block's offset in the entry. False for kinds without an
// encoder here (IA-64, text case), for blocks over the filter's limit, or when
// the x86 filter meets a field it cannot represent.
bool encodeFilterBlock(const FilterParams& params, const uint8_t* data, uint32_t size, uint32_t position, uint8_t* out);

// Longest block each kind accepts (exclusive bound).
uint32_t filterBlockLimit(StandardFilter kind);

// Decodes with the reader's native filter in a scratch VM memory
// (kVmMemorySize + spare bytes) and compares with the original: the writer
// never stores a block it has not seen come back intact.
bool verifyFilterBlock(const FilterParams& params, const uint8_t* encoded, const uint8_t* original, uint32_t size,
                       uint32_t position, uint8_t* scratch);
