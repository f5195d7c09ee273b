// Native versions of the standard filter programs. Each filter keeps every
// access inside the VM memory for any register values: the block length
// limits bound the block and its output, and the parameters that a hostile
// record could set (channel counts, row width, first column) are clamped
// where they would otherwise reach outside.
#include "unpack/standard_filters.h"

#include <cstdlib>
#include <cstring>

#include "core/crc32.h"
#include "unpack/filter_predictors.h"
#include "unpack/filter_vm.h"

const StandardFilterSignature kStandardFilterSignatures[kStandardFilterCount] = {
    {53, 0xAD576887},   // x86 call
    {57, 0x3CD7E57E},   // x86 call and jump
    {120, 0x3769893F},  // IA-64 branches
    {149, 0x1C2C5DC8},  // RGB
    {216, 0xBC85E701},  // audio
    {29, 0x0E06077D},   // delta
    {40, 0x46B9C560},   // text case
};

StandardFilter recogniseStandardFilter(const uint8_t* bytecode, uint32_t size) {
    bool lengthKnown = false;
    for (const auto& s : kStandardFilterSignatures) lengthKnown |= s.length == size;
    if (!lengthKnown) return StandardFilter::None;
    uint32_t crc = crc32Of(bytecode, size);
    for (int i = 0; i < kStandardFilterCount; i++)
        if (kStandardFilterSignatures[i].length == size && kStandardFilterSignatures[i].crc == crc)
            return static_cast<StandardFilter>(i + 1);
    return StandardFilter::None;
}

namespace {

constexpr uint32_t kLongBlockX86 = 0x3C000;   // kinds 1..3 leave longer blocks alone
constexpr uint32_t kLongBlockCopy = 0x1E000;  // kinds 4..7 write a second copy after the block

inline uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void x86Filter(uint8_t* mem, uint32_t size, uint32_t position, bool jumpsToo) {
    if (size >= kLongBlockX86 || size <= 4) return;
    const uint32_t end = size - 4;
    for (uint32_t pos = 0; pos < end;) {
        uint8_t b = mem[pos++];
        if (b != 0xE8 && !(jumpsToo && b == 0xE9)) continue;
        uint32_t offset = pos + position;
        int32_t address = static_cast<int32_t>(load32(mem + pos));
        if (address < 0) {
            if (static_cast<int32_t>(static_cast<uint32_t>(address) + offset) >= 0)
                store32(mem + pos, static_cast<uint32_t>(address) + 0x1000000);
        } else if (address < 0x1000000) {
            store32(mem + pos, static_cast<uint32_t>(address) - offset);
        }
        pos += 4;
    }
}

// Bit fields of a 128-bit instruction bundle; a field of k <= 25 bits at bit
// n lies in the four bytes from n / 8.
inline uint32_t bundleBits(const uint8_t* bundle, uint32_t n, uint32_t k) {
    return (load32(bundle + (n >> 3)) >> (n & 7)) & ((1u << k) - 1);
}
inline void setBundleBits(uint8_t* bundle, uint32_t n, uint32_t k, uint32_t value) {
    uint32_t mask = ((1u << k) - 1) << (n & 7);
    uint32_t word = load32(bundle + (n >> 3));
    store32(bundle + (n >> 3), (word & ~mask) | ((value << (n & 7)) & mask));
}

void ia64Filter(uint8_t* mem, uint32_t size, uint32_t position) {
    static constexpr uint8_t kSlotMask[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    if (size >= kLongBlockX86 || size <= 21) return;
    uint32_t bundleNumber = position >> 4;
    for (uint32_t pos = 0; pos < size - 21; pos += 16, bundleNumber++) {
        uint8_t* bundle = mem + pos;
        int t = (bundle[0] & 0x1F) - 16;
        if (t < 0) continue;
        uint32_t mask = kSlotMask[t];
        for (uint32_t slot = 0; slot < 3; slot++) {
            if (!(mask & (1u << slot))) continue;
            uint32_t start = 41 * slot + 5;
            if (bundleBits(bundle, start + 37, 4) != 5) continue;
            uint32_t field = bundleBits(bundle, start + 13, 20);
            setBundleBits(bundle, start + 13, 20, (field - bundleNumber) & 0xFFFFF);
        }
    }
}

void deltaFilter(uint8_t* mem, uint32_t size, uint32_t channels) {
    store32(mem + kVmOutputPositionAddress, size);
    if (size >= kLongBlockCopy || static_cast<int32_t>(channels) <= 0) return;
    uint32_t src = 0;
    for (uint32_t c = 0; c < channels && c < size; c++) {
        uint8_t prev = 0;
        for (uint32_t dest = size + c; dest < 2 * size; dest += channels) {
            prev = static_cast<uint8_t>(prev - mem[src++]);
            mem[dest] = prev;
        }
    }
}

void rgbFilter(uint8_t* mem, uint32_t size, uint32_t r0, uint32_t first) {
    store32(mem + kVmOutputPositionAddress, size);
    if (size >= kLongBlockCopy) return;
    uint8_t* out = mem + size;
    const int64_t width = static_cast<int64_t>(r0) - 3;
    uint32_t src = 0;
    for (uint32_t c = 0; c < 3; c++) {
        uint32_t prev = 0;
        for (uint32_t i = c; i < size; i += 3) {
            int64_t up = static_cast<int64_t>(i) - width;
            uint32_t predicted = prev;
            // Rows above come from bytes already produced; positions outside
            // the output (only from widths no packer writes) use the left byte.
            if (up >= 3 && up < static_cast<int64_t>(size)) {
                predicted = static_cast<uint32_t>(rgbPrediction(static_cast<int>(prev), out[up], out[up - 3]));
            }
            prev = (predicted - mem[src++]) & 0xFF;
            out[i] = static_cast<uint8_t>(prev);
        }
    }
    if (size < 3) return;
    for (uint32_t i = first; i < size - 2; i += 3) {
        uint8_t g = out[i + 1];
        out[i] = static_cast<uint8_t>(out[i] + g);
        out[i + 2] = static_cast<uint8_t>(out[i + 2] + g);
    }
}

void audioFilter(uint8_t* mem, uint32_t size, uint32_t channels) {
    store32(mem + kVmOutputPositionAddress, size);
    if (size >= kLongBlockCopy || static_cast<int32_t>(channels) <= 0) return;
    uint8_t* out = mem + size;
    uint32_t src = 0;
    for (uint32_t c = 0; c < channels && c < size; c++) {
        AudioPredictor predictor;
        for (uint32_t i = c; i < size; i += channels) {
            uint32_t predicted = predictor.predict();
            uint32_t stored = mem[src++];
            uint32_t sample = predicted - stored;
            out[i] = static_cast<uint8_t>(sample);
            predictor.learn(sample, stored);
        }
    }
}

void textCaseFilter(uint8_t* mem, uint32_t size) {
    if (size >= kLongBlockCopy) return;
    uint32_t src = 0, dest = size;
    while (src < size) {
        uint8_t b = mem[src++];
        if (b == 2) {
            b = mem[src++];  // may be the byte just after the block
            if (b != 2) b = static_cast<uint8_t>(b - 32);
        }
        mem[dest++] = b;
    }
    store32(mem + kVmOutputSizeAddress, dest - size);
    store32(mem + kVmOutputPositionAddress, size);
}

}  // namespace

void runStandardFilter(uint32_t kind, uint8_t* memory, const uint32_t* registers) {
    const uint32_t size = registers[4], position = registers[6];
    switch (kind) {
    case 1: x86Filter(memory, size, position, false); break;
    case 2: x86Filter(memory, size, position, true); break;
    case 3: ia64Filter(memory, size, position); break;
    case 4: rgbFilter(memory, size, registers[0], registers[1]); break;
    case 5: audioFilter(memory, size, registers[0]); break;
    case 6: deltaFilter(memory, size, registers[0]); break;
    case 7: textCaseFilter(memory, size); break;
    default: break;
    }
}
