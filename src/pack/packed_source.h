#pragma once
// An entry's packed bytes as the writer takes them: chunk by chunk, so that
// neither the entry nor its packed form is ever held whole. A source reads
// the entry through an EntryReader and codes it with an EntryCompressor.
#include <cstddef>
#include <cstdint>

#include "core/grow_array.h"
#include "pack/entry_compressor.h"

// What the headers of a coded entry need once its data has gone out.
struct PackedResult {
    uint8_t method = MethodStored;
    uint8_t unpackVersion = 29;
    uint16_t dictionaryFlags = 0;
    uint32_t dataCrc = 0;  // CRC-32 of the entry's data
    uint64_t unpackedSize = 0;
};

struct PackedSource {
    virtual ~PackedSource() = default;
    // The next packed bytes, valid until the next call; last is set with the
    // final piece. An entry that fits in one chunk comes in a single call.
    virtual void next(const uint8_t*& data, size_t& size, bool& last) = 0;
    // After the last piece.
    virtual const PackedResult& result() const = 0;
    // The coded form came out no smaller than the data: the following calls
    // of next() hand over the data stored, from its first byte. False when
    // the data cannot be read again.
    virtual bool restartStored() = 0;
};

// Where an entry's data comes from, in order.
struct EntryReader {
    virtual ~EntryReader() = default;
    // Up to size bytes; 0 at the end (a read error ends the data too: the
    // reader reports it).
    virtual size_t read(uint8_t* buffer, size_t size) = 0;
    // Back to the first byte.
    virtual bool rewind() = 0;
};

// The data of an entry held in memory (service blocks, tests).
struct MemoryReader : EntryReader {
    MemoryReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    size_t read(uint8_t* buffer, size_t wanted) override;
    bool rewind() override {
        at = 0;
        return true;
    }
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Codes an entry held whole into out (appended): coded when that makes it
// smaller or storeWhenLarger is off (a solid run depends on it), else stored.
PackedResult codeWholeEntry(EntryCompressor& compressor, const uint8_t* data, size_t size, bool solidContinue,
                            bool storeWhenLarger, GrowArray<uint8_t>& out);

// Codes an entry on the calling thread. compressor nullptr stores it. An
// entry of one chunk is coded whole and, when storeWhenLarger is set (no
// solid run depends on it), stored if coding does not make it smaller; a
// larger one is streamed and the writer asks for restartStored instead.
class CompressingSource : public PackedSource {
public:
    CompressingSource(EntryReader& reader, EntryCompressor* compressor, bool solidContinue, bool storeWhenLarger,
                      uint64_t expectedSize);
    void next(const uint8_t*& data, size_t& size, bool& last) override;
    const PackedResult& result() const override { return done; }
    bool restartStored() override;

private:
    size_t fill(GrowArray<uint8_t>& buffer);
    void streamChunk(const uint8_t* data, size_t size);

    EntryReader& reader;
    EntryCompressor* compressor;
    StoreCompressor store;
    bool solidContinue, storeWhenLarger;
    uint64_t expectedSize;
    enum class Stage : uint8_t { Start, Streaming, Done } stage = Stage::Start;
    GrowArray<uint8_t> chunk, out;
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t unpacked = 0;
    PackedResult done;
};
