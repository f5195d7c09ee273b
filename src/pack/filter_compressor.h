#pragma once
// LZ compression with the standard filters: an EntryCompressor for `ulk a`
// that plans filters for each entry, emits one filter record before each
// filtered block and codes the transformed block in its place. With filters
// on, a non-solid entry coded whole keeps the filtered coding only when it
// comes out smaller; solid continuations and streamed entries, which cannot
// be coded twice, keep the filters their plan names.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/grow_array.h"
#include "pack/entry_compressor.h"
#include "pack/filter_plan.h"
#include "pack/lz_encoder.h"
#include "pack/x64_code_filter.h"
#include "unpack/filter_vm.h"

// What the reader's filter bookkeeping holds after the records written so
// far: program numbers by kind, the last program and each one's last block
// length. It carries over between the entries of a solid run, like the
// reader's, and starts empty with every non-solid entry.
struct FilterRecordState {
    int programOf[kWriterFilterKinds + 1];
    uint32_t programCount = 0;
    uint32_t lastProgram = 0;
    uint32_t rememberedLengths[kWriterFilterKinds] = {};

    FilterRecordState() { reset(); }
    void reset();
};

// The bytes that follow code 257 for a block of the given kind and
// parameters, starting at the record's own position (offset 0).
void buildFilterRecord(FilterRecordState& state, const FilterBlock& block, GrowArray<uint8_t>& record);

// Codes one entry through an LZ encoder with the filters its plan names, as
// the data arrives: in one piece or chunk by chunk, with the same result
// either way. Offsets are entry-absolute, so a block's position (the reader's
// r6) does not depend on where chunks were cut. A block that runs past the
// end of a chunk waits, its start kept aside, for the chunk that completes
// it: at most one block is ever held, whatever the entry's size. A block
// whose encoding cannot be verified is coded plain.
class FilteredEntryCoder {
public:
    FilteredEntryCoder() = default;
    ~FilteredEntryCoder();
    FilteredEntryCoder(const FilteredEntryCoder&) = delete;
    FilteredEntryCoder& operator=(const FilteredEntryCoder&) = delete;

    // Starts the entry on encoder (beginEntry is called here); a non-solid
    // entry starts the record state afresh.
    void begin(LzEncoder& encoder, FilterRecordState& records, const FilterPlan& plan, bool solid,
               GrowArray<uint8_t>& out);
    void feed(const uint8_t* data, size_t size);
    // Codes what is held back and ends the entry. Returns the number of
    // filtered blocks.
    uint32_t finish();

private:
    void codeBlock(const uint8_t* original);

    LzEncoder* encoder = nullptr;
    FilterRecordState* records = nullptr;
    FilterPlan plan;
    FilterBlock block;        // the next planned block, when haveBlock
    bool haveBlock = false;
    uint64_t received = 0;    // entry bytes fed so far
    uint64_t coded = 0;       // entry bytes handed to the encoder
    GrowArray<uint8_t> held;  // the start of a block that the next chunk completes
    GrowArray<uint8_t> encoded, record;
    uint8_t* scratch = nullptr;  // VM memory for verifying blocks
    FilterVm vm;                 // runs our own programs for the same check
    FilterProgram x64Program;
    uint32_t used = 0;
};

// Codes one whole entry with its plan (beginEntry was not called yet).
// Returns the number of filtered blocks.
uint32_t encodeFilteredEntry(LzEncoder& encoder, FilterRecordState& state, const uint8_t* data, size_t size,
                             const FilterPlan& plan, bool solid, GrowArray<uint8_t>& out);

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
    FilteredEntryCoder stream;  // of a streamed entry
    uint32_t filtered = 0;
};
