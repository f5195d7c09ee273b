// The Unpacker on arbitrary packed data. Byte 0: bits 0-1 number of entries
// minus one (a run of up to 4), bit 2 unpack version 36 instead of 29, bit 3
// the later entries continue a solid stream, bits 4-6 limit the size of one
// packed read (so refills happen at odd places), bit 7 makes the first block
// an LZ block (PPM blocks with large model memory are slow to start, and
// would otherwise take most of the fuzzing time). Bytes 1-2: the expected size
// of each entry in units of 64 bytes. The rest is split evenly among the
// entries. Every entry must end (no hang), stay in bounds, and never pass
// more than its expected size to the pipe.
//
// One Unpacker serves all inputs, as one serves a whole extraction: a fresh
// one per input would spend most of the time clearing the window and
// large PPM model memory. Each input starts with a non-solid reset.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/error_accounting.h"
#include "core/grow_array.h"
#include "unpack/unpack_io.h"
#include "unpack/unpacker.h"

namespace {

struct FuzzIO : UnpackIO {
    const uint8_t* data = nullptr;
    size_t left = 0;
    int maxRead = 0;
    uint64_t written = 0;

    int readPacked(uint8_t* buffer, int count) override {
        if (count <= 0 || count % 16 != 0) abort();  // the decoder asks in whole 16-byte units
        size_t n = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(maxRead), left});
        std::memcpy(buffer, data, n);
        data += n, left -= n;
        return static_cast<int>(n);
    }
    void writeUnpacked(const uint8_t* bytes, size_t count) override {
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < count; i += 4096) sink = sink + bytes[i];  // the range must be readable
        if (count) sink = sink + bytes[count - 1];
        written += count;
    }
};

struct ExitCalled {};
[[noreturn]] void throwOnExit(int) { throw ExitCalled{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    setProcessExitHook(throwOnExit);
    int entries = (data[0] & 3) + 1;
    int version = (data[0] & 4) ? 36 : 29;
    bool solid = (data[0] & 8) != 0;
    int maxRead = 16 << ((data[0] >> 4) & 7);
    uint64_t expected = (static_cast<uint64_t>(data[1]) | static_cast<uint64_t>(data[2]) << 8) * 64;
    bool firstBlockLz = (data[0] & 0x80) != 0;
    data += 3, size -= 3;
    static GrowArray<uint8_t> copy;
    if (firstBlockLz && size > 0) {
        copy.resize(size);
        std::memcpy(copy.data(), data, size);
        copy[0] &= 0x7F;  // block header bit 15: LZ
        data = copy.data();
    }

    static FuzzIO io;
    static Unpacker unpacker(io);
    io.maxRead = maxRead;
    try {
        unpacker.init();
        size_t part = size / static_cast<size_t>(entries);
        for (int i = 0; i < entries; i++) {
            io.data = data + part * static_cast<size_t>(i);
            io.left = i == entries - 1 ? size - part * static_cast<size_t>(i) : part;
            io.written = 0;
            unpacker.expectedSize = expected;
            unpacker.unpackEntry(version, solid && i > 0);
            if (io.written > expected) abort();
        }
    } catch (const ExitCalled&) {
        // Out of memory for a model size the data asked for: a clean end.
    }
    return 0;
}
