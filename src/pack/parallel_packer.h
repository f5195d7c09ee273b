#pragma once
// Codes the entries of a non-solid archive on several threads while the
// writer takes their packed bytes in entry order. Every entry is coded from
// a fresh state by whichever thread takes it, so the archive does not depend
// on the number of threads or on their timing.
//
// Memory stays bounded: only a window of entries is in flight, and a
// thread stops coding an entry while that entry's queued bytes pass a cap,
// until the writer has taken them. Files are opened and closed by the
// caller's thread; the coding threads only read them.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/packed_source.h"

class ParallelPacker {
public:
    using CompressorFactory = std::function<std::unique_ptr<EntryCompressor>()>;
    // Packed bytes one entry may have queued before its thread waits.
    static constexpr size_t kQueueCap = size_t(8) << 20;

    ParallelPacker(unsigned threads, const CompressorFactory& makeCompressor);
    ~ParallelPacker();
    ParallelPacker(const ParallelPacker&) = delete;
    ParallelPacker& operator=(const ParallelPacker&) = delete;

    // How many entries may be submitted and not yet released.
    size_t window() const { return 2 * threadCount + 2; }
    // Queues an entry for coding; reader must stay valid until it is released.
    void submit(EntryReader& reader, uint64_t expectedSize);
    // The packed bytes of the oldest entry not released, for the writer.
    PackedSource& front();
    // The writer is done with the oldest entry.
    void releaseFront();

private:
    struct Job;
    class JobSource;
    void work();

    unsigned threadCount;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Job>> jobs;  // in entry order; the front is the writer's
    bool stopping = false;
    CompressorFactory makeCompressor;  // one coder per thread
    std::vector<std::thread> threads;
};
