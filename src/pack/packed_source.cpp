// Reading and coding an entry a chunk at a time.
#include "pack/packed_source.h"

#include <algorithm>
#include <cstring>

#include "driver/crc32.h"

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

// Appends up to one chunk to buffer; returns the bytes added.
size_t CompressingSource::fill(GrowArray<uint8_t>& buffer) {
    const size_t start = buffer.size();
    buffer.resize(start + kStreamChunk);
    size_t got = 0;
    while (got < kStreamChunk) {
        const size_t n = reader.read(buffer.data() + start + got, kStreamChunk - got);
        if (n == 0) break;
        got += n;
    }
    buffer.resize(start + got);
    crc = crc32Update(crc, buffer.data() + start, got);
    unpacked += got;
    return got;
}

// The header fields of the method chosen; the dictionary bits never read
// as the folder value.
void CompressingSource::setMethod(uint8_t method, uint8_t version) {
    done.method = method;
    done.unpackVersion = version;
    done.dictionaryFlags = 0;
    if (method != MethodStored) {
        done.dictionaryFlags = compressor->dictionaryFlags() & FileDictionaryMask;
        if (done.dictionaryFlags == FileDirectory) done.dictionaryFlags = 0;
    }
}

// The whole entry is in chunk: code it in one go, falling back to storing
// it as the writer always has.
void CompressingSource::codeWhole(const uint8_t*& data, size_t& size) {
    done.unpackedSize = unpacked;
    done.dataCrc = ~crc;
    uint8_t method = MethodStored, version = 29;
    if (!compressor->compress(chunk.data(), chunk.size(), solidContinue, out, method, version) ||
        (storeWhenLarger && method != MethodStored && out.size() >= chunk.size())) {
        out.clear();
        store.compress(chunk.data(), chunk.size(), false, out, method, version);
    }
    setMethod(method, version);
    data = out.data();
    size = out.size();
}

void CompressingSource::next(const uint8_t*& data, size_t& size, bool& last) {
    out.clear();
    last = false;
    switch (stage) {
    case Stage::Start: {
        chunk.clear();
        // One byte past a chunk tells a whole entry from a streamed one.
        if (fill(chunk) < kStreamChunk || fill(chunk) == 0) {
            codeWhole(data, size);
            last = true;
            stage = Stage::Done;
            return;
        }
        uint8_t method = MethodStored, version = 29;
        compressor->beginStream(chunk.data(), kStreamChunk, expectedSize, solidContinue, out, method, version);
        setMethod(method, version);
        compressor->streamData(chunk.data(), kStreamChunk);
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
        compressor->streamData(chunk.data(), chunk.size());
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
