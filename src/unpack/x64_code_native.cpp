// What the program does, instruction by instruction (the writer's
// x64_code_filter.cpp holds its source): it writes the end mark 0xF1 at
// [r4], then scans from r0 with the byte table at 0x3C040 (the static data,
// or whatever the record's extra global bytes put there). Table value 0 is a
// plain byte; 1 starts a 32-bit field; 2 takes a ModRM byte, and one of mod
// 00 rm 101 starts a field after it; anything above 2 ends the scan once
// past r4. A field ends the scan when it would reach past r4; otherwise the
// run subtracts field start + r6 from it.
//
// The native loop covers the runs with r0 <= r4 < 0x3C000 whose table does
// not continue the scan at the end mark (value 1 or above 2). Then every
// access lies below the global area, the table cannot change during the run,
// the scan ends on reading [r4], and the run takes at most 11 instructions a
// byte, far inside the operation budget: the interpreter would do exactly
// what the loop below does. Other runs (only from records no writer of ours
// makes) are left to the interpreter.
#include "unpack/x64_code_native.h"

#include <cstring>

#include "core/crc32.h"
#include "unpack/filter_vm.h"

// Proven against the writer's bytecode by its tests.
const X64CodeSignature kX64CodeSignature = {325, 0xCFAA3284};

namespace {

constexpr uint32_t kTableAddress = kVmGlobalAddress + kVmFixedGlobalSize;
constexpr uint8_t kEndByte = 0xF1;

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

bool recogniseX64CodeProgram(const uint8_t* bytecode, uint32_t size) {
    return size == kX64CodeSignature.length && crc32Of(bytecode, size) == kX64CodeSignature.crc;
}

bool runX64CodeNative(uint8_t* memory, const uint32_t* registers) {
    const uint32_t end = registers[4];
    const uint8_t* table = memory + kTableAddress;
    const uint8_t endKind = table[kEndByte];
    if (end >= kVmGlobalAddress || registers[0] > end || endKind == 0 || endKind == 2) return false;
    memory[end] = kEndByte;
    const uint32_t bias = registers[6] - 4;
    uint32_t pos = registers[0];
    // Whether a byte starts something is computed without branches (ModRM
    // opcodes are a quarter of the bytes of code, RIP-relative ones rare);
    // the byte after it is read even when not needed, at most [r4 + 1].
    for (;;) {
        const uint32_t kind = table[memory[pos]];
        const bool rip = (memory[pos + 1] & 0xC7) == 0x05;
        const bool acts = (kind == 1) | (kind > 2) | ((kind == 2) & rip);
        pos++;
        if (!acts) continue;
        if (kind == 2) {
            pos++;
        } else if (kind > 2) {
            if (pos <= end) continue;
            return true;
        }
        if (pos + 4 > end) return true;
        pos += 4;
        store32(memory + pos - 4, load32(memory + pos - 4) - (pos + bias));
    }
}
