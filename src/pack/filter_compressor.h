#pragma once
// LZ compression with the standard filters: an EntryCompressor for `ulk a`
// that plans filters for each entry, emits one filter record before each
// filtered block and codes the transformed block in its place. With filters
// on, an entry keeps the filtered coding only when it comes out smaller.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/grow_array.h"
#include "pack/entry_compressor.h"
#include "pack/filter_plan.h"
#include "pack/lz_encoder.h"

// What the reader's filter bookkeeping holds after the records written so
// far: program numbers by kind, the last program and each one's last block
// length. It carries over between the entries of a solid run, like the
// reader's, and starts empty with every non-solid entry.
struct FilterRecordState {
    int programOf[kStandardFilterCount + 1];
    uint32_t programCount = 0;
    uint32_t lastProgram = 0;
    uint32_t rememberedLengths[kStandardFilterCount] = {};

    FilterRecordState() { reset(); }
    void reset();
};

// The bytes that follow code 257 for a block of the given kind and
// parameters, starting at the record's own position (offset 0).
void buildFilterRecord(FilterRecordState& state, const FilterBlock& block, GrowArray<uint8_t>& record);

// Codes one entry with its planned blocks through encoder (beginEntry was not
// called yet); blocks whose encoding cannot be verified are coded plain.
// Returns the number of filtered blocks.
uint32_t encodeFilteredEntry(LzEncoder& encoder, FilterRecordState& state, const uint8_t* data, size_t size,
                             const GrowArray<FilterBlock>& blocks, bool solid, GrowArray<uint8_t>& out);

class FilteringLzCompressor : public EntryCompressor {
public:
    explicit FilteringLzCompressor(const LzEncoderOptions& options, bool filtersOn = true);
    ~FilteringLzCompressor() override;

    bool compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out, uint8_t& method,
                  uint8_t& unpackVersion) override;
    void beginStream(const uint8_t* head, size_t headSize, uint64_t expectedSize, bool solidContinue,
                     GrowArray<uint8_t>& out, uint8_t& method, uint8_t& unpackVersion) override;
    void streamData(const uint8_t* data, size_t size) override;
    void endStream() override;
    uint16_t dictionaryFlags() const override { return lzDictionaryFlags(options.windowSize); }

    // Entries coded with filters so far (for reports and tests).
    uint32_t filteredEntries() const { return filtered; }

private:
    LzEncoderOptions options;
    bool filtersOn;
    std::unique_ptr<LzEncoder> encoder, spare;
    FilterRecordState records;
    uint32_t filtered = 0;
};
