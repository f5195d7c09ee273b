#pragma once
// Filter bookkeeping of the Unpacker: the programs seen so far (by number),
// the pending filters in the order their records arrived, the remembered
// block length of each program, and the virtual machine that runs them.
#include <cstdint>

#include "core/grow_array.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_vm.h"

// One type serves as program holder and as pending filter.
struct FilterEntry {
    uint32_t blockStart = 0;
    uint32_t blockLength = 0;
    uint32_t runCount = 0;
    bool deferred = false;  // the block lies past the window's wrap: skip it at the next write-out
    // A pending filter's holder. The holder's static data is copied into the
    // pending program only while it runs: the holder outlives its pending
    // filters and never changes its static data, and many pending filters of
    // one program would otherwise hold many copies.
    const FilterEntry* holder = nullptr;
    FilterProgram program;
};

struct FilterQueue {
    // Pending filters beyond this many make a record fail: a stream that
    // queues more is damaged or hostile, and the write-out walks the queue.
    static constexpr uint32_t kMaxPendingFilters = 8192;

    FilterQueue() = default;
    FilterQueue(const FilterQueue&) = delete;
    FilterQueue& operator=(const FilterQueue&) = delete;
    ~FilterQueue() { clear(); }

    void clear();
    void removePending(size_t slot);

    FilterVm vm;
    BitReader reader;                   // parses record bodies
    GrowArray<uint8_t> recordBody;      // scratch for one record body
    GrowArray<FilterEntry*> programs;   // index = program number
    GrowArray<FilterEntry*> pending;    // slots; nullptr = empty
    GrowArray<uint32_t> rememberedLengths;
    uint32_t lastProgram = 0;

    // A write-out that changed nothing leaves the queue in a state where the
    // same write-out would again change nothing; it is skipped until the
    // window position or the queue changes (see flushWindow).
    uint64_t generation = 0;
    uint64_t quietGeneration = UINT64_MAX;
    uint32_t quietPutPos = 0;
};
