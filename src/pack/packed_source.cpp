// Reading and coding an entry a chunk at a time.
#include "pack/packed_source.h"

#include <algorithm>
#include <cstring>

#include "core/crc32.h"

size_t MemoryReader::read(uint8_t* buffer, size_t wanted) {
    const size_t n = std::min(wanted, size - at);
    if (n) std::memcpy(buffer, data + at, n);
    at += n;
    return n;
}

CompressingSource::CompressingSource(EntryReader& reader, EntryCompressor* compressor, bool solidContinue,
                                     bool storeWhenLarger, uint64_t expectedSize)
    : reader(reader),
      compressor(compressor != nullptr ? compressor : &store),
      solidContinue(solidContinue),
      storeWhenLarger(storeWhenLarger),
      expectedSize(expectedSize) {}

// Appends up to one chunk to buffer; returns the bytes added. The room
// starts at the size listed and a byte more (which finds the end at once),
// so that a small file does not take a chunk's memory, and grows to a chunk
// when the file is larger.
size_t CompressingSource::fill(GrowArray<uint8_t>& buffer) {
    const size_t start = buffer.size();
    size_t room = expectedSize < kStreamChunk ? static_cast<size_t>(expectedSize) + 1 : kStreamChunk;
    buffer.resize(start + room);
    size_t got = 0;
    while (got < kStreamChunk) {
        if (got == room) {
            room = kStreamChunk;
            buffer.resize(start + room);
        }
        const size_t n = reader.read(buffer.data() + start + got, room - got);
        if (n == 0) break;
        got += n;
    }
    buffer.resize(start + got);
    return got;
}

// Streams bytes of the entry, counting them into its size and CRC.
void CompressingSource::streamChunk(const uint8_t* data, size_t size) {
    crc = crc32Update(crc, data, size);
    unpacked += size;
    compressor->streamData(data, size);
}

namespace {
// The dictionary bits of the header for the method chosen; never the folder value.
uint16_t dictionaryBits(const EntryCompressor& compressor, uint8_t method) {
    if (method == MethodStored) return 0;
    const uint16_t bits = compressor.dictionaryFlags() & FileDictionaryMask;
    return bits == FileDirectory ? 0 : bits;
}
}  // namespace

PackedResult codeWholeEntry(EntryCompressor& compressor, const uint8_t* data, size_t size, bool solidContinue,
                            bool storeWhenLarger, GrowArray<uint8_t>& out) {
    PackedResult result;
    StoreCompressor store;
    // A failed coder leaves the entry stored, and so does data that does not
    // shrink, but only outside solid runs: there the next entry's decoder
    // state depends on this one being coded.
    if (!compressor.compress(data, size, solidContinue, out, result.method, result.unpackVersion) ||
        (storeWhenLarger && result.method != MethodStored && out.size() >= size)) {
        out.clear();
        store.compress(data, size, false, out, result.method, result.unpackVersion);
    }
    result.dictionaryFlags = dictionaryBits(compressor, result.method);
    result.dataCrc = crc32Of(data, size);
    result.unpackedSize = size;
    return result;
}

void CompressingSource::next(const uint8_t*& data, size_t& size, bool& last) {
    out.clear();
    last = false;
    switch (stage) {
    case Stage::Start: {
        chunk.clear();
        // One byte past a chunk tells a whole entry from a streamed one.
        if (fill(chunk) < kStreamChunk || fill(chunk) == 0) {
            done = codeWholeEntry(*compressor, chunk.data(), chunk.size(), solidContinue, storeWhenLarger, out);
            chunk.release();  // the entry may wait a while for the writer
            data = out.data();
            size = out.size();
            last = true;
            stage = Stage::Done;
            return;
        }
        compressor->beginStream(chunk.data(), kStreamChunk, expectedSize, solidContinue, out, done.method,
                                done.unpackVersion);
        done.dictionaryFlags = dictionaryBits(*compressor, done.method);
        streamChunk(chunk.data(), kStreamChunk);
        // The byte or more read past the first chunk starts the next one.
        std::memmove(chunk.data(), chunk.data() + kStreamChunk, chunk.size() - kStreamChunk);
        chunk.resize(chunk.size() - kStreamChunk);
        stage = Stage::Streaming;
        break;
    }
    case Stage::Streaming:
        if (chunk.empty()) {
            compressor->endStream();
            done.unpackedSize = unpacked;
            done.dataCrc = ~crc;
            last = true;
            stage = Stage::Done;
            chunk.release();
            break;
        }
        streamChunk(chunk.data(), chunk.size());
        chunk.clear();
        fill(chunk);
        break;
    case Stage::Done:
        last = true;
        break;
    }
    data = out.data();
    size = out.size();
}

bool CompressingSource::restartStored() {
    if (!reader.rewind()) return false;
    compressor = &store;
    stage = Stage::Start;
    crc = 0xFFFFFFFFu;
    unpacked = 0;
    return true;
}
