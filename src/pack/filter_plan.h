#pragma once
// Which stretches of an entry the writer filters, and with what. Detection
// looks at content, never at names: PE and ELF files for x86 code sections,
// uncompressed 24/32-bit BMP pixels, PCM WAV samples, and other data with a
// fixed record size that byte differences at that stride make smaller.
//
// A plan holds a few stretches and cuts them into blocks only as the coder
// asks for the next one, so its size does not depend on the entry's: a
// streamed entry of any length is planned from its first chunk. Stretches
// that a file header describes (code sections, pixel rows, samples) reach as
// far as the header says, up to the entry's expected size. Fixed-size records
// are a guess from a sample, good only for the bytes around it: a whole entry
// gets them from its start, a streamed one chunk by chunk (detectChunk).
#include <cstddef>
#include <cstdint>

#include "core/grow_array.h"
#include "pack/filter_encoders.h"

struct FilterBlock {
    uint64_t start = 0;   // offset in the entry
    uint32_t length = 0;  // below the kind's limit
    FilterParams params;
};

// A stretch of the entry and the filter it gets; cut into blocks later.
struct FilterRegion {
    uint64_t start, length;
    FilterParams params;
    uint32_t granule;  // block lengths are multiples of this
};

// Room for the code sections of any ordinary executable.
constexpr size_t kMaxFilterRegions = 64;

class FilterPlan {
public:
    // Plans an entry of entrySize bytes from its first size bytes (all of
    // them for an entry coded whole). Replaces any earlier plan.
    void detect(const uint8_t* data, size_t size, uint64_t entrySize);
    // A chunk of a streamed entry at entry offset at, in order: where the
    // head showed no file type, the chunk gets its own record detection.
    void detectChunk(const uint8_t* data, size_t size, uint64_t at);
    // The next block in entry order, without overlap; false when none is left.
    bool next(FilterBlock& block);
    // True when detection found nothing so far.
    bool empty() const { return count == 0; }

private:
    FilterRegion regions[kMaxFilterRegions];
    size_t count = 0;
    size_t current = 0;  // region blocks are being cut from
    uint64_t cut = 0;    // where its next block starts
    bool perChunk = false;
};

// Appends the blocks for a whole entry, in order and without overlap.
void planFilters(const uint8_t* data, size_t size, GrowArray<FilterBlock>& blocks);
