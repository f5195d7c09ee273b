// The coding threads hand every entry over exactly as the writer's own thread
// would code it, whatever the number of threads and however the entries fall
// into batches: many small ones, larger ones between them, and files listed
// small that turn out larger than a chunk (they stream inside a batch, past
// the queue's cap, which must not stall the writer waiting on the batch).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lz_data.h"
#include "pack/filter_compressor.h"
#include "pack/parallel_packer.h"

namespace {

struct Coded {
    std::vector<uint8_t> bytes;
    PackedResult result;
};

Coded drain(PackedSource& source) {
    Coded coded;
    for (bool last = false; !last;) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        source.next(data, size, last);
        coded.bytes.insert(coded.bytes.end(), data, data + size);
    }
    coded.result = source.result();
    return coded;
}

struct Input {
    std::vector<uint8_t> data;
    uint64_t listed;  // the size the listing saw
};

using CompressorFactory = ParallelPacker::CompressorFactory;

void expectSameAsOneThread(const std::vector<Input>& inputs, const CompressorFactory& make) {
    std::vector<Coded> alone;
    const std::unique_ptr<EntryCompressor> compressor = make();
    for (const Input& input : inputs) {
        MemoryReader reader(input.data.data(), input.data.size());
        CompressingSource source(reader, compressor.get(), false, true, input.listed);
        alone.push_back(drain(source));
    }
    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::unique_ptr<MemoryReader>> readers;
        ParallelPacker packer(threads, make);
        size_t submitted = 0;
        for (size_t i = 0; i < inputs.size(); i++) {
            // As the writer does: submit while the packer wants more, then take the oldest.
            while (submitted < inputs.size() && (submitted == i || packer.wantsMore())) {
                readers.push_back(std::make_unique<MemoryReader>(inputs[submitted].data.data(),
                                                                 inputs[submitted].data.size()));
                packer.submit(*readers.back(), inputs[submitted].listed);
                submitted++;
            }
            const Coded coded = drain(packer.front());
            packer.releaseFront();
            SCOPED_TRACE("entry " + std::to_string(i));
            ASSERT_EQ(coded.bytes, alone[i].bytes);
            EXPECT_EQ(coded.result.method, alone[i].result.method);
            EXPECT_EQ(coded.result.dataCrc, alone[i].result.dataCrc);
            EXPECT_EQ(coded.result.unpackedSize, inputs[i].data.size());
            EXPECT_EQ(coded.result.dictionaryFlags, alone[i].result.dictionaryFlags);
        }
    }
}

TEST(ParallelPacker, BatchedEntriesComeOutAsCodedAlone) {
    std::vector<Input> inputs;
    for (size_t i = 0; i < 150; i++) {
        const size_t size = (i * 977) % 3000;  // empty ones too
        inputs.push_back({textData(size, i + 1), size});
        if (i % 40 == 7) inputs.push_back({textData(100000, i + 500), 100000});  // a task of its own
        if (i == 60) inputs.push_back({textData(200000, 7), 1000});  // grew, still coded whole
        if (i == 90) inputs.push_back({randomData(kStreamChunk + 1000, 8), 2000});  // grew past a chunk: streams
    }
    inputs.push_back({randomData(300, 9), 300});  // does not shrink: stored
    expectSameAsOneThread(inputs, [] {
        LzEncoderOptions lz;
        lz.level = 1;
        return std::make_unique<FilteringLzCompressor>(lz, true);
    });
}

// A batch entry that streams more than the queue holds before the writer
// has taken anything of the batch.
TEST(ParallelPacker, AStreamingEntryInABatchPassesTheQueueCap) {
    std::vector<Input> inputs;
    for (size_t i = 0; i < 5; i++) inputs.push_back({textData(500, i + 1), 500});
    inputs.push_back({randomData(ParallelPacker::kQueueCap + 3 * kStreamChunk, 3), 10});
    for (size_t i = 0; i < 5; i++) inputs.push_back({textData(700, i + 20), 700});
    expectSameAsOneThread(inputs, [] { return std::make_unique<StoreCompressor>(); });
}

}  // namespace
