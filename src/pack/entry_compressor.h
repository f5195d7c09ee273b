#pragma once
// The seam between the container writer and the compressors. The writer hands
// each entry's whole data to a compressor and stores what comes back; the
// compressor tells which method and unpack version the data needs.
#include <cstddef>
#include <cstdint>

#include "archive/block_format.h"
#include "driver/grow_array.h"

struct EntryCompressor {
    virtual ~EntryCompressor() = default;

    // Compresses size bytes into out (appending). solidContinue: the entry
    // continues the state left by the previous entry (a solid archive). On
    // success sets method (0x30 stored, 0x31..0x35 compressed) and
    // unpackVersion (20, 29 or 36). False when the compressor cannot handle
    // the data; the writer then stores it.
    virtual bool compress(const uint8_t* data, size_t size, bool solidContinue, GrowArray<uint8_t>& out,
                          uint8_t& method, uint8_t& unpackVersion) = 0;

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
    uint8_t version;
};
