// Forward transforms of the standard filters, each the exact inverse of the
// reader's native filter for the same parameters.
#include "pack/filter_encoders.h"

#include <cstdlib>
#include <cstring>

#include "pack/x64_code_filter.h"
#include "unpack/filter_predictors.h"
#include "unpack/filter_vm.h"

namespace {

// Reads the four bytes at p as a little-endian value; store32 below writes the same layout back.
inline uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// What the reader makes of a stored address field at `offset`.
uint32_t x86Decode(uint32_t a, uint32_t offset) {
    // A negative field whose sum with offset is non-negative counts as wrapped and gains
    // 0x1000000; a non-negative field below 0x1000000 is an absolute target and loses offset;
    // anything else comes back unchanged.
    int32_t s = static_cast<int32_t>(a);
    if (s < 0) return static_cast<int32_t>(a + offset) >= 0 ? a + 0x1000000 : a;
    return s < 0x1000000 ? a - offset : a;
}

// Rewrites fields in a copy of data; on the first field no candidate can represent, it returns
// false with out only partly rewritten.
bool x86Encode(const uint8_t* data, uint32_t size, uint32_t position, bool jumpsToo, uint8_t* out) {
    std::memcpy(out, data, size);
    if (size <= 4) return true;
    // Each opcode tested must be followed by a full four-byte field. With size 9, the last opcode
    // tested sits at 4 and its field at 5..8, which is why blocks of four bytes or fewer are
    // returned as copied.
    for (uint32_t pos = 0; pos < size - 4;) {
        uint8_t b = out[pos++];
        if (b != 0xE8 && !(jumpsToo && b == 0xE9)) continue;
        // offset is the field's position in the entry, one past the opcode. With x = 0x10 and
        // offset = 0x100, the first candidate 0x110 decodes as 0x110 - 0x100 = 0x10, so 0x110 is
        // stored.
        uint32_t offset = pos + position;
        uint32_t x = load32(out + pos);
        // Relative targets inside the first 16 MB become absolute addresses,
        // which repeat across calls to the same function; try that first,
        // then the wrapped form, then the value as it is.
        const uint32_t candidates[3] = {x + offset, x - 0x1000000, x};
        bool found = false;
        for (uint32_t a : candidates)
            if (x86Decode(a, offset) == x) {
                store32(out + pos, a);
                found = true;
                break;
            }
        if (!found) return false;
        // Skipping the field keeps its bytes from being tested as opcodes.
        pos += 4;
    }
    return true;
}

// Output is channel-major, each byte the previous value of its channel minus the current one. With
// 2 channels, {10,12,13,15} becomes {246,253,244,253}.
void deltaEncode(const uint8_t* data, uint32_t size, uint32_t channels, uint8_t* out) {
    uint32_t k = 0;
    for (uint32_t c = 0; c < channels && c < size; c++) {
        uint8_t prev = 0;
        for (uint32_t j = c; j < size; j += channels) {
            out[k++] = static_cast<uint8_t>(prev - data[j]);
            prev = data[j];
        }
    }
}

void rgbEncode(const uint8_t* data, uint32_t size, uint32_t r0, uint32_t first, uint8_t* out, uint8_t* work) {
    std::memcpy(work, data, size);
    // Subtracts each triplet's middle byte (taken from data, not work) from its outer two bytes,
    // for triplets starting at first; i < size - 2 keeps i + 2 inside the block.
    if (size >= 3)
        for (uint32_t i = first; i < size - 2; i += 3) {
            work[i] = static_cast<uint8_t>(work[i] - data[i + 1]);
            work[i + 2] = static_cast<uint8_t>(work[i + 2] - data[i + 1]);
        }
    const int64_t width = static_cast<int64_t>(r0) - 3;
    uint32_t k = 0;
    for (uint32_t c = 0; c < 3; c++) {
        int prev = 0;
        for (uint32_t i = c; i < size; i += 3) {
            // up is the same channel one row earlier; predictions read work, the green-adjusted
            // bytes. Until up reaches 3, so that up - 3 is inside the block, only prev predicts.
            int64_t up = static_cast<int64_t>(i) - width;
            int predicted = prev;
            if (up >= 3 && up < static_cast<int64_t>(size)) {
                predicted = rgbPrediction(prev, work[up], work[up - 3]);
            }
            out[k++] = static_cast<uint8_t>(predicted - work[i]);
            prev = work[i];
        }
    }
}

void audioEncode(const uint8_t* data, uint32_t size, uint32_t channels, uint8_t* out) {
    uint32_t k = 0;
    for (uint32_t c = 0; c < channels && c < size; c++) {
        // A fresh predictor per channel, taught each sample with its stored byte, so the
        // prediction for each sample depends only on earlier samples of its own channel.
        AudioPredictor predictor;
        for (uint32_t i = c; i < size; i += channels) {
            uint32_t sample = data[i];
            uint32_t stored = (predictor.predict() - sample) & 0xFF;
            out[k++] = static_cast<uint8_t>(stored);
            predictor.learn(sample, stored);
        }
    }
}

}  // namespace

uint32_t filterBlockLimit(StandardFilter kind) {
    // Our own x86-64 program lies outside the standard kinds.
    if (kind == kX64CodeFilter) return 0x3C000;
    // Bounds are exclusive: encodeFilterBlock refuses a 0x1E000-byte delta block but takes one of
    // 0x1DFFF.
    switch (kind) {
    case StandardFilter::X86Call:
    case StandardFilter::X86CallJump:
    case StandardFilter::Ia64:
        return 0x3C000;
    default:
        return 0x1E000;
    }
}

bool encodeFilterBlock(const FilterParams& params, const uint8_t* data, uint32_t size, uint32_t position, uint8_t* out) {
    if (size >= filterBlockLimit(params.kind)) return false;
    if (params.kind == kX64CodeFilter) {
        x64CodeEncode(data, size, position, out);
        return true;
    }
    switch (params.kind) {
    case StandardFilter::X86Call:
        return x86Encode(data, size, position, false, out);
    case StandardFilter::X86CallJump:
        return x86Encode(data, size, position, true, out);
    case StandardFilter::Delta:
        // Channel count must be between 1 and size.
        if (params.r0 == 0 || params.r0 > size) return false;
        deltaEncode(data, size, params.r0, out);
        return true;
    case StandardFilter::Audio:
        if (params.r0 == 0 || params.r0 > size) return false;
        audioEncode(data, size, params.r0, out);
        return true;
    case StandardFilter::Rgb: {
        // The row above must lie in the same colour channel: the reader
        // produces channel after channel, so a row width that is not a
        // multiple of 3 would predict from bytes it has not produced yet.
        if (params.r0 < 4 || (params.r0 - 3) % 3 != 0) return false;
        // At least one byte is requested so an empty block is not taken for an allocation failure.
        uint8_t* work = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        if (work == nullptr) return false;
        rgbEncode(data, size, params.r0, params.r1, out, work);
        std::free(work);
        return true;
    }
    default:
        return false;
    }
}

bool verifyFilterBlock(const FilterParams& params, const uint8_t* encoded, const uint8_t* original, uint32_t size,
                       uint32_t position, uint8_t* scratch) {
    // scratch must hold kVmMemorySize plus the spare bytes; the block is decoded in place from the
    // start of memory.
    if (size >= kVmMemorySize) return false;
    std::memcpy(scratch, encoded, size);
    store32(scratch + kVmOutputSizeAddress, size);
    store32(scratch + kVmOutputPositionAddress, 0);
    uint32_t regs[8] = {params.r0, params.r1, 0, kVmGlobalAddress, size, 0, position, kVmMemorySize};
    runStandardFilter(static_cast<uint32_t>(params.kind), scratch, regs);
    // Reported position and size are masked into VM memory before the bounds test; the block
    // passes only if size bytes at that position equal the original.
    uint32_t outPos = load32(scratch + kVmOutputPositionAddress) & kVmMemoryMask;
    uint32_t outSize = load32(scratch + kVmOutputSizeAddress) & kVmMemoryMask;
    if (outSize != size || outPos + outSize >= kVmMemorySize) return false;
    return std::memcmp(scratch + outPos, original, size) == 0;
}
