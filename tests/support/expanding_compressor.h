#pragma once
// A coder that makes every entry one byte larger, as coding does with short
// or random data; its output is not a valid stream, so archives made with it
// are only read back where the writer stored the entries instead.
#include "pack/entry_compressor.h"

struct ExpandingCompressor : EntryCompressor {
    bool compress(const uint8_t* data, size_t size, bool, GrowArray<uint8_t>& target, uint8_t& method,
                  uint8_t& unpackVersion) override {
        target.append(data, size);
        target.push(0);
        method = 0x33;
        unpackVersion = 29;
        return true;
    }
    void beginStream(const uint8_t*, size_t, uint64_t, bool, GrowArray<uint8_t>& target, uint8_t& method,
                     uint8_t& unpackVersion) override {
        out = &target;
        method = 0x33;
        unpackVersion = 29;
    }
    void streamData(const uint8_t* data, size_t size) override { out->append(data, size); }
    void endStream() override { out->push(0); }
    GrowArray<uint8_t>* out = nullptr;
};
