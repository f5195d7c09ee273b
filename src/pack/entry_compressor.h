#pragma once
// The seam between the container writer and the compressors. An entry that
// fits in one chunk is handed over whole (compress); a larger one is coded as
// a stream of chunks (beginStream, streamData, endStream), so that no entry is
// ever held whole. The compressor tells which method and unpack version the
// data needs.
#include <cstddef>
#include <cstdint>

#include "archive/block_format.h"
#include "core/grow_array.h"

// Entries up to this size are compressed whole, larger ones chunk by chunk.
constexpr size_t kStreamChunk = size_t(4) << 20;

struct EntryCompressor {
    virtual ~EntryCompressor() = default;

    // Compresses size bytes into out (appending). solidContinue: the entry
    // continues the state left by the previous entry (a solid archive). On
    // success sets method (0x30 stored, 0x31..0x35 compressed) and
    // unpackVersion (20, 29 or 36). False when the compressor cannot handle
    // the data; the writer then stores it.
    virtual bool compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out,
                          uint8_t& method, uint8_t& unpackVersion) = 0;

    // Streaming of an entry larger than one chunk. beginStream gets the
    // entry's first chunk (head, at most kStreamChunk bytes) to make its
    // choices from (method, escape byte, ...) without coding it, and the
    // entry's expected size; then every chunk, the first one included, goes
    // through streamData in order; endStream codes what is left and ends the
    // entry. Packed bytes are appended to out, which the caller empties after
    // every call: a coder keeps the array, never a position in it. method and
    // unpackVersion are set by beginStream.
    virtual void beginStream(const uint8_t* head, size_t headSize, uint64_t expectedSize, bool solidContinue,
                             GrowArray<uint8_t>& out, uint8_t& method, uint8_t& unpackVersion) = 0;
    virtual void streamData(const uint8_t* data, size_t size) = 0;
    virtual void endStream() = 0;

    // Dictionary-size bits for the file header (0x0000..0x00C0 in steps of
    // 0x20: 64 KB shifted left by the value / 0x20); never 0x00E0.
    virtual uint16_t dictionaryFlags() const { return 0; }
};

// Stores the data as it is (method 0x30).
struct StoreCompressor : EntryCompressor {
    explicit StoreCompressor(uint8_t version = 29) : version(version) {}
    bool compress(const uint8_t* data, size_t size, bool, GrowArray<uint8_t>& out, uint8_t& method,
                  uint8_t& unpackVersion) override {
        out.append(data, size);
        method = MethodStored;
        unpackVersion = version;
        return true;
    }
    void beginStream(const uint8_t*, size_t, uint64_t, bool, GrowArray<uint8_t>& target, uint8_t& method,
                     uint8_t& unpackVersion) override {
        out = &target;
        method = MethodStored;
        unpackVersion = version;
    }
    void streamData(const uint8_t* data, size_t size) override { out->append(data, size); }
    void endStream() override {}
    uint8_t version;
    GrowArray<uint8_t>* out = nullptr;
};
