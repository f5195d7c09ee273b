#pragma once
// Executable-like test data for the writer's filters: x86 code with calls
// to a few targets, a PE image around it, and 24-bit BMP pictures.
#include <cstdint>
#include <cstring>
#include <vector>

namespace filter_data {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
inline void put64(Bytes& b, size_t at, uint64_t v) {
    put32(b, at, uint32_t(v));
    put32(b, at + 4, uint32_t(v >> 32));
}

inline uint32_t rng(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// x86-like code: call instructions to a few targets among other bytes.
// With a period the instructions repeat every period bytes but for the call
// operands, which are relative: only the x86 filter makes the pieces alike.
inline Bytes fakeCode(size_t size, uint32_t seed = 1, size_t period = 0) {
    Bytes b(size);
    const uint32_t targets[] = {0x400, 0x1230, 0x8000, 0x20000};
    const uint32_t first = seed;
    for (size_t i = 0; i < size;) {
        if (period && i % period == 0) seed = first;
        uint32_t r = rng(seed);
        if (r % 5 == 0 && i + 5 <= size && (!period || i % period + 5 <= period)) {
            b[i] = 0xE8;
            put32(b, i + 1, targets[r % 4] - uint32_t(i + 5));
            i += 5;
        } else {
            b[i++] = uint8_t(0x40 + r % 24);
        }
    }
    return b;
}

// x86-64-like code: calls, and loads, address computations and indirect
// calls through RIP-relative displacements, to a few targets.
inline Bytes fakeCode64(size_t size, uint32_t seed = 1) {
    Bytes b(size);
    const uint32_t targets[] = {0x400, 0x1230, 0x8000, 0x20000};
    const uint8_t forms[][3] = {{0xE8}, {0x48, 0x8B, 0x05}, {0x4C, 0x8D, 0x0D}, {0xFF, 0x15}, {0x8B, 0x3D}};
    const size_t formSize[] = {1, 3, 3, 2, 2};
    for (size_t i = 0; i < size;) {
        uint32_t r = rng(seed);
        uint32_t form = (r >> 4) % 5;
        size_t n = formSize[form] + 4;
        if (r % 4 == 0 && i + n <= size) {
            std::memcpy(&b[i], forms[form], formSize[form]);
            put32(b, i + formSize[form], targets[r % 4] - uint32_t(i + n));
            i += n;
        } else {
            b[i++] = uint8_t(0x40 + r % 24);
        }
    }
    return b;
}

inline Bytes fakePe(size_t codeSize, size_t period = 0, uint16_t machine = 0x8664, bool rip = false) {
    Bytes b(0x400 + codeSize + 0x200, 0);
    b[0] = 'M', b[1] = 'Z';
    put32(b, 0x3C, 0x80);
    std::memcpy(&b[0x80], "PE\0\0", 4);
    put16(b, 0x84, machine);
    put16(b, 0x86, 2);     // sections
    put16(b, 0x94, 0xF0);  // optional header size
    size_t table = 0x80 + 24 + 0xF0;
    put32(b, table + 16, uint32_t(codeSize));  // .text
    put32(b, table + 20, 0x400);
    put32(b, table + 36, 0x60000020);
    put32(b, table + 40 + 16, 0x200);  // .data
    put32(b, table + 40 + 20, uint32_t(0x400 + codeSize));
    put32(b, table + 40 + 36, 0xC0000040);
    Bytes code = rip ? fakeCode64(codeSize) : fakeCode(codeSize, 1, period);
    std::copy(code.begin(), code.end(), b.begin() + 0x400);
    return b;
}

inline Bytes fakeBmp(uint32_t width, uint32_t height) {
    uint32_t stride = (width * 3 + 3) & ~3u;
    Bytes b(54 + stride * height, 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, width);
    put32(b, 22, height);
    put16(b, 26, 1);
    put16(b, 28, 24);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            size_t p = 54 + y * stride + x * 3;
            b[p] = uint8_t(x * 2 + y);
            b[p + 1] = uint8_t(x + y * 3 + ((x * y) % 7));
            b[p + 2] = uint8_t(200 - x - y);
        }
    return b;
}

}  // namespace filter_data
