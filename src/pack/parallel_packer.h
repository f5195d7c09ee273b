#pragma once
// Codes the entries of a non-solid archive on several threads while the
// writer takes their packed bytes in entry order. Every entry is coded from
// a fresh state by whichever thread takes it, so the archive does not depend
// on the number of threads, on their timing or on how entries are grouped.
//
// Small entries go to the threads in batches: a thread codes a batch's
// entries one after another and hands them over together, so that a tree of
// many small files costs a few waits a batch instead of several an entry.
// A larger entry is a task of its own, its pieces handed over as they come.
//
// Memory stays bounded: only a window of tasks is in flight, and a thread
// stops coding an entry while that entry's queued bytes pass a cap, until
// the writer has taken them. Files are opened and closed by the caller's
// thread; the coding threads only read them.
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
    // Entries of at most this size (as listed) are batched.
    static constexpr uint64_t kSmallEntry = uint64_t(64) << 10;
    // A batch ends at this many entries or this much data: the entries are
    // open files until released, and a batch is a few milliseconds of coding.
    static constexpr size_t kBatchEntries = 32;
    static constexpr uint64_t kBatchBytes = uint64_t(256) << 10;

    ParallelPacker(unsigned threads, const CompressorFactory& makeCompressor);
    ~ParallelPacker();
    ParallelPacker(const ParallelPacker&) = delete;
    ParallelPacker& operator=(const ParallelPacker&) = delete;

    // Entries submitted and not released are open files: at most this many,
    // whatever the number of threads.
    static constexpr size_t kMaxEntriesInFlight = 192;

    // Whether the caller should submit another entry now: false while the
    // window of tasks in flight is full (a batch being filled is filled).
    bool wantsMore() const {
        return jobs.size() < kMaxEntriesInFlight && (openBatch > 0 || tasksInFlight < 2 * size_t(threadCount) + 2);
    }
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
    bool codeJob(EntryCompressor& compressor, const std::vector<Job*>& task, size_t index, bool& handEachPiece);
    void closeBatch();
    // Waits, holding the lock, until ready() holds, telling the threads that it waits.
    template <typename Predicate>
    void writerWait(std::unique_lock<std::mutex>& hold, Predicate ready);

    unsigned threadCount;
    std::mutex lock;
    std::condition_variable workReady;  // threads: a task to take, or room in a queue
    std::condition_variable piecesReady;  // the writer: its entry can be taken
    std::deque<std::unique_ptr<Job>> jobs;  // in entry order; the front is the writer's
    size_t published = 0;   // jobs[0, published) are visible to the threads
    size_t nextTask = 0;    // jobs[nextTask] starts the first task no thread took yet
    size_t openBatch = 0;   // entries of the batch being filled (the last jobs), not published
    uint64_t openBytes = 0;
    size_t tasksInFlight = 0;  // tasks submitted with entries not released (the caller's thread only)
    bool writerWaits = false;
    bool stopping = false;
    CompressorFactory makeCompressor;  // one coder per thread
    std::vector<std::thread> threads;
};
