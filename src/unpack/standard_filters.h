#pragma once
// Native implementations of the seven standard filter programs. A program is
// standard when its bytecode has exactly one of the known lengths and CRC-32
// values; the VM then runs the filter here instead of interpreting bytecode.
// Every filter works on the VM memory (the block at address 0) and leaves its
// output where the output position and size words of the global area point.
#include <cstdint>

enum class StandardFilter : uint8_t {
    None = 0,
    X86Call = 1,
    X86CallJump = 2,
    Ia64 = 3,
    Rgb = 4,
    Audio = 5,
    Delta = 6,
    TextCase = 7,
};
constexpr int kStandardFilterCount = 7;

struct StandardFilterSignature {
    uint32_t length;
    uint32_t crc;
};

// Length and CRC-32 of the bytecode of each kind (index kind - 1).
extern const StandardFilterSignature kStandardFilterSignatures[kStandardFilterCount];

// The kind whose signature matches the bytecode, or None.
StandardFilter recogniseStandardFilter(const uint8_t* bytecode, uint32_t size);

// Runs the filter of the given kind on VM memory (kVmMemorySize + spare bytes)
// with the registers r0..r7 as the run has them. Kind 0 or above 7 does nothing.
void runStandardFilter(uint32_t kind, uint8_t* memory, const uint32_t* registers);
