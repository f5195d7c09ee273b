#pragma once
// Round trips through the real decoder: entries are packed by LzEncoder and
// unpacked by an Unpacker over an in-memory pipe, entry by entry, with the
// solid flag as a solid archive would give it.
#include <cstdint>
#include <string>
#include <vector>

#include "pack/lz_encoder.h"
#include "unpack/unpack_io.h"
#include "unpack/unpacker.h"

struct MemoryPipe : UnpackIO {
    const uint8_t* packed = nullptr;
    size_t packedSize = 0;
    size_t readAt = 0;
    std::vector<uint8_t> output;

    int readPacked(uint8_t* buffer, int count) override {
        size_t n = std::min(size_t(count), packedSize - readAt);
        std::copy(packed + readAt, packed + readAt + n, buffer);
        readAt += n;
        return int(n);
    }
    void writeUnpacked(const uint8_t* data, size_t count) override { output.insert(output.end(), data, data + count); }
};

inline std::vector<uint8_t> toBytes(const GrowArray<uint8_t>& a) {
    return std::vector<uint8_t>(a.data(), a.data() + a.size());
}

// Unpacks one entry's packed bytes with an Unpacker that keeps its state.
inline std::vector<uint8_t> unpackWith(Unpacker& unpacker, MemoryPipe& pipe, const std::vector<uint8_t>& packed,
                                       uint64_t size, bool solid) {
    pipe.packed = packed.data();
    pipe.packedSize = packed.size();
    pipe.readAt = 0;
    pipe.output.clear();
    unpacker.expectedSize = size;
    unpacker.unpackEntry(29, solid);
    return pipe.output;
}

struct PackedRun {
    std::vector<std::vector<uint8_t>> packed;  // one per entry
    LzEncoderStats stats;
    size_t totalPacked() const {
        size_t n = 0;
        for (const auto& p : packed) n += p.size();
        return n;
    }
};

// Packs entries as one run (solid: every entry after the first continues).
inline PackedRun packRun(const std::vector<std::vector<uint8_t>>& entries, const LzEncoderOptions& options,
                         bool solid) {
    PackedRun run;
    LzEncoder encoder(options);
    for (size_t i = 0; i < entries.size(); ++i) {
        GrowArray<uint8_t> out;
        encoder.beginEntry(out, solid && i > 0);
        encoder.encode(entries[i].data(), entries[i].size());
        encoder.finishEntry();
        run.packed.push_back(toBytes(out));
    }
    run.stats = encoder.stats();
    return run;
}

// True when every entry comes back unchanged; the first mismatch is described in why.
inline bool unpacksTo(const PackedRun& run, const std::vector<std::vector<uint8_t>>& entries, bool solid,
                      std::string& why) {
    MemoryPipe pipe;
    Unpacker unpacker(pipe);
    unpacker.init();
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<uint8_t> got = unpackWith(unpacker, pipe, run.packed[i], entries[i].size(), solid && i > 0);
        if (got != entries[i]) {
            size_t at = 0;
            while (at < got.size() && at < entries[i].size() && got[at] == entries[i][at]) ++at;
            why = "entry " + std::to_string(i) + ": got " + std::to_string(got.size()) + " bytes, expected " +
                  std::to_string(entries[i].size()) + ", first difference at " + std::to_string(at);
            return false;
        }
    }
    return true;
}
