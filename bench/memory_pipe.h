#pragma once
// The unpacker's input from memory and its output only counted and checked
// with the extraction's CRC-32, so a benchmark times the decoder alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/crc32.h"
#include "unpack/unpack_io.h"

struct MemoryPipe : UnpackIO {
    const uint8_t* packed = nullptr;
    size_t size = 0, at = 0;
    uint64_t produced = 0;
    uint32_t check = 0;
    int readPacked(uint8_t* buffer, int count) override {
        size_t n = std::min(size_t(count), size - at);
        std::copy(packed + at, packed + at + n, buffer);
        at += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t* data, size_t count) override {
        produced += count;
        check = crc32Update(check, data, count);
    }
};
