// The coding threads, the per-entry queues of packed pieces, and the source
// the writer reads them through.
#include "pack/parallel_packer.h"

struct ParallelPacker::Job {
    struct Piece {
        std::vector<uint8_t> bytes;
        bool last;
    };
    EntryReader* reader;
    uint64_t expectedSize;
    bool taken = false;    // a thread codes it
    bool finished = false;  // the thread has handed over the last piece and let go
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
        packer.changed.wait(hold, [&] { return !job.pieces.empty(); });
        current = std::move(job.pieces.front().bytes);
        last = job.pieces.front().last;
        job.pieces.pop_front();
        job.queued -= current.size();
        packer.changed.notify_all();
        data = current.data();
        size = current.size();
    }
    const PackedResult& result() const override { return job.source->result(); }
    bool restartStored() override {
        {
            std::unique_lock<std::mutex> hold(packer.lock);
            packer.changed.wait(hold, [&] { return job.finished; });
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
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void ParallelPacker::submit(EntryReader& reader, uint64_t expectedSize) {
    auto job = std::make_unique<Job>();
    job->reader = &reader;
    job->expectedSize = expectedSize;
    job->view = std::make_unique<JobSource>(*this, *job);
    {
        std::lock_guard<std::mutex> hold(lock);
        jobs.push_back(std::move(job));
    }
    changed.notify_all();
}

PackedSource& ParallelPacker::front() { return *jobs.front()->view; }

void ParallelPacker::releaseFront() {
    std::unique_lock<std::mutex> hold(lock);
    // The thread may still be between its last piece and letting go.
    changed.wait(hold, [&] { return !jobs.front()->taken || jobs.front()->finished; });
    jobs.pop_front();
    changed.notify_all();
}

void ParallelPacker::work() {
    const std::unique_ptr<EntryCompressor> compressor = makeCompressor();
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock);
            // Entries are taken in order, so the writer's entry is always
            // coded before any thread waits on a later one.
            changed.wait(hold, [&] {
                if (stopping) return true;
                for (auto& j : jobs)
                    if (!j->taken) return job = j.get(), true;
                return false;
            });
            if (stopping) return;
            job->taken = true;
        }
        job->source = std::make_unique<CompressingSource>(*job->reader, compressor.get(), false, true,
                                                          job->expectedSize);
        for (bool last = false; !last;) {
            const uint8_t* data = nullptr;
            size_t size = 0;
            job->source->next(data, size, last);
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return stopping || job->queued < kQueueCap; });
            if (stopping) return;
            job->pieces.push_back({std::vector<uint8_t>(data, data + size), last});
            job->queued += size;
            changed.notify_all();
        }
        std::lock_guard<std::mutex> hold(lock);
        job->finished = true;
        changed.notify_all();
    }
}
