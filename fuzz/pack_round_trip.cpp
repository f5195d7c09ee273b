// The writer's coders and the reader's decoder against each other: whatever
// the data, what an entry compressor codes must decode to the same bytes.
// Byte 0: bits 0-2 the LZ level (1..5), bit 3 filters on, bit 4 the later
// entries continue a solid run, bit 5 the best coder (LZ or PPM, whichever
// is smaller) instead of LZ, bits 6-7 the number of entries minus one. The
// rest is split evenly among the entries. The window is the smallest the
// format allows, so that matches reach its edge on small inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/grow_array.h"
#include "pack/best_compressor.h"
#include "pack/filter_compressor.h"
#include "unpack/unpack_io.h"
#include "unpack/unpacker.h"

namespace {

struct CheckingIO : UnpackIO {
    const uint8_t* packed = nullptr;
    size_t left = 0;
    const uint8_t* expected = nullptr;
    size_t expectedLeft = 0;

    int readPacked(uint8_t* buffer, int count) override {
        const size_t n = left < static_cast<size_t>(count) ? left : static_cast<size_t>(count);
        std::memcpy(buffer, packed, n);
        packed += n, left -= n;
        return static_cast<int>(n);
    }
    void writeUnpacked(const uint8_t* bytes, size_t count) override {
        if (count > expectedLeft || std::memcmp(bytes, expected, count) != 0) abort();  // not what was coded
        expected += count, expectedLeft -= count;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const int entries = (mode >> 6) + 1;
    const bool solid = (mode & 0x10) != 0;
    data++, size--;

    std::unique_ptr<EntryCompressor> compressor;
    if (mode & 0x20) {
        BestOptions best;
        best.filtersOn = (mode & 0x08) != 0;
        compressor = std::make_unique<BestCompressor>(best);
    } else {
        LzEncoderOptions lz;
        lz.level = (mode & 7) % 5 + 1;
        lz.windowSize = 0x10000;
        compressor = std::make_unique<FilteringLzCompressor>(lz, (mode & 0x08) != 0);
    }
    static CheckingIO io;
    static Unpacker unpacker(io);
    unpacker.init();
    const size_t part = size / static_cast<size_t>(entries);
    GrowArray<uint8_t> packed;
    for (int i = 0; i < entries; i++) {
        const uint8_t* entry = data + part * static_cast<size_t>(i);
        const size_t entrySize = i == entries - 1 ? size - part * static_cast<size_t>(i) : part;
        const bool continues = solid && i > 0;
        packed.resize(0);
        uint8_t method = 0, version = 0;
        if (!compressor->compress(entry, entrySize, continues, packed, method, version)) return 0;
        if (method == MethodStored) {
            if (packed.size() != entrySize || (entrySize != 0 && std::memcmp(packed.data(), entry, entrySize) != 0))
                abort();
            if (solid) return 0;  // a stored entry breaks the run for the decoder
            continue;
        }
        io.packed = packed.data();
        io.left = packed.size();
        io.expected = entry;
        io.expectedLeft = entrySize;
        unpacker.expectedSize = entrySize;
        unpacker.unpackEntry(version, continues);
        if (io.expectedLeft != 0) abort();  // the decoder stopped short of the entry
    }
    return 0;
}
