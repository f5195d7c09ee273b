#pragma once
// The interpreter loop of the filter VM (internal to the VM).
#include <cstdint>

#include "unpack/filter_vm.h"

// Registers r0..r7 plus the always-zero register 8 that memory operands
// without a register use as their base.
struct VmRegisters {
    uint32_t r[9];
    uint32_t flags;
};

// Runs instructions from index 0. Returns false when the operation budget ran
// out; true when the program ended (RET with an empty stack, or a transfer of
// control outside the program).
bool interpretProgram(FilterInstruction* code, uint32_t count, VmRegisters& regs, uint8_t* memory);
