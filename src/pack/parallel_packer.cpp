// The coding threads, the tasks they take (a batch of small entries or one
// larger entry), the per-entry queues of packed pieces, and the source the
// writer reads them through.
//
// Waking a thread costs a system call, so nobody is woken for nothing: the
// threads wait on one condition (a task published, room in a queue), the
// writer on another, and each side signals only when the other said it waits.
// The writer takes an entry of a batch once the whole batch is coded, unless
// one of its entries streams (it grew past a chunk), which then goes piece by
// piece like a large entry, so that its queue's cap cannot stop the thread.
// A thread takes the lock only to take a batch and to hand it over whole.
#include "pack/parallel_packer.h"

struct ParallelPacker::Job {
    struct Piece {
        std::vector<uint8_t> bytes;
        bool last;
    };
    EntryReader* reader;
    uint64_t expectedSize;
    size_t taskLength = 0;   // on a task's first entry: the entries of the task
    bool lastOfTask = false;
    bool ready = false;      // the writer may take its pieces
    bool finished = false;   // the thread has handed over the last piece and let go
    bool threadWaits = false;  // its thread waits for room in the queue
    std::deque<Piece> pieces;
    size_t queued = 0;
    std::unique_ptr<CompressingSource> source;  // kept for a restart as stored
    std::unique_ptr<JobSource> view;
};

// What the writer sees of a job: its pieces in order, then, after a restart
// as stored, the job's own source read on the writer's thread.
class ParallelPacker::JobSource : public PackedSource {
public:
    JobSource(ParallelPacker& packer, Job& job) : packer(packer), job(job) {}

    void next(const uint8_t*& data, size_t& size, bool& last) override {
        if (direct) {
            job.source->next(data, size, last);
            return;
        }
        std::unique_lock<std::mutex> hold(packer.lock);
        packer.writerWait(hold, [&] { return job.ready && !job.pieces.empty(); });
        current = std::move(job.pieces.front().bytes);
        last = job.pieces.front().last;
        job.pieces.pop_front();
        job.queued -= current.size();
        if (job.threadWaits) packer.workReady.notify_all();
        data = current.data();
        size = current.size();
    }
    const PackedResult& result() const override { return job.source->result(); }
    bool restartStored() override {
        {
            std::unique_lock<std::mutex> hold(packer.lock);
            packer.writerWait(hold, [&] { return job.finished; });
        }
        direct = true;
        return job.source->restartStored();
    }

private:
    ParallelPacker& packer;
    Job& job;
    std::vector<uint8_t> current;
    bool direct = false;
};

ParallelPacker::ParallelPacker(unsigned threads, const CompressorFactory& makeCompressor)
    : threadCount(threads < 1 ? 1 : threads), makeCompressor(makeCompressor) {
    for (unsigned i = 0; i < threadCount; i++) this->threads.emplace_back([this] { work(); });
}

ParallelPacker::~ParallelPacker() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    workReady.notify_all();
    for (std::thread& thread : threads) thread.join();
}

template <typename Predicate>
void ParallelPacker::writerWait(std::unique_lock<std::mutex>& hold, Predicate ready) {
    if (ready()) return;
    writerWaits = true;
    piecesReady.wait(hold, ready);
    writerWaits = false;
}

void ParallelPacker::submit(EntryReader& reader, uint64_t expectedSize) {
    auto job = std::make_unique<Job>();
    job->reader = &reader;
    job->expectedSize = expectedSize;
    job->view = std::make_unique<JobSource>(*this, *job);
    if (expectedSize > kSmallEntry) {
        closeBatch();
        job->taskLength = 1;
        job->lastOfTask = true;
        tasksInFlight++;
        {
            std::lock_guard<std::mutex> hold(lock);
            jobs.push_back(std::move(job));
            published = jobs.size();
        }
        workReady.notify_all();
        return;
    }
    if (openBatch == 0) tasksInFlight++;
    {
        std::lock_guard<std::mutex> hold(lock);
        jobs.push_back(std::move(job));
    }
    openBatch++;
    openBytes += expectedSize;
    if (openBatch >= kBatchEntries || openBytes >= kBatchBytes) closeBatch();
}

// The batch being filled goes to the threads.
void ParallelPacker::closeBatch() {
    if (openBatch == 0) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        jobs[jobs.size() - openBatch]->taskLength = openBatch;
        jobs.back()->lastOfTask = true;
        published = jobs.size();
    }
    openBatch = 0;
    openBytes = 0;
    workReady.notify_all();
}

PackedSource& ParallelPacker::front() {
    // The writer has caught up with the batch being filled.
    if (published == 0) closeBatch();
    return *jobs.front()->view;
}

void ParallelPacker::releaseFront() {
    std::unique_lock<std::mutex> hold(lock);
    // The thread may still be between its last piece and letting go.
    Job& job = *jobs.front();
    writerWait(hold, [&] { return job.finished; });
    if (job.lastOfTask) tasksInFlight--;
    jobs.pop_front();
    published--;
    nextTask--;
}

// Codes one entry of a task. handEachPiece: the writer takes the pieces as
// they come (a task of one entry, or an entry of a batch that streams; the
// entries of the batch before it are then handed over too). Otherwise the
// writer looks at the entry only after the batch's end, so its piece goes in
// without the lock. False when stopping.
bool ParallelPacker::codeJob(EntryCompressor& compressor, const std::vector<Job*>& task, size_t index,
                             bool& handEachPiece) {
    Job& job = *task[index];
    job.source = std::make_unique<CompressingSource>(*job.reader, &compressor, false, true, job.expectedSize);
    for (bool last = false; !last;) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        job.source->next(data, size, last);
        if (last && !handEachPiece) {
            job.pieces.push_back({std::vector<uint8_t>(data, data + size), last});
            job.queued += size;
            return true;
        }
        std::unique_lock<std::mutex> hold(lock);
        if (!handEachPiece) {
            handEachPiece = true;
            for (size_t i = 0; i < index; i++) task[i]->ready = task[i]->finished = true;
        }
        job.ready = true;
        if (job.queued >= kQueueCap) {
            job.threadWaits = true;
            workReady.wait(hold, [&] { return stopping || job.queued < kQueueCap; });
            job.threadWaits = false;
        }
        if (stopping) return false;
        job.pieces.push_back({std::vector<uint8_t>(data, data + size), last});
        job.queued += size;
        if (writerWaits) piecesReady.notify_one();
    }
    std::lock_guard<std::mutex> hold(lock);
    job.finished = true;
    if (writerWaits) piecesReady.notify_one();
    return true;
}

void ParallelPacker::work() {
    const std::unique_ptr<EntryCompressor> compressor = makeCompressor();
    std::vector<Job*> task;
    for (;;) {
        task.clear();
        {
            std::unique_lock<std::mutex> hold(lock);
            // Tasks are taken in order, so the writer's entry is always
            // coded before any thread waits on a later one.
            workReady.wait(hold, [&] { return stopping || nextTask < published; });
            if (stopping) return;
            const size_t length = jobs[nextTask]->taskLength;
            for (size_t i = 0; i < length; i++) task.push_back(jobs[nextTask + i].get());
            nextTask += length;
        }
        bool handEachPiece = task.size() == 1;
        for (size_t i = 0; i < task.size(); i++)
            if (!codeJob(*compressor, task, i, handEachPiece)) return;
        // Entries handed over piece by piece were ready (and may be gone) already.
        if (handEachPiece) continue;
        std::lock_guard<std::mutex> hold(lock);
        for (Job* job : task) job->ready = job->finished = true;
        if (writerWaits) piecesReady.notify_one();
    }
}
