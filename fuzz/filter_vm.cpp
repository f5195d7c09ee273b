// Filter programs from arbitrary bytes: the first two bytes give the bytecode
// length, then the bytecode, then seven register values and the block. The
// run must end (budget), stay inside the VM memory, and report an output that
// lies inside it. A second run of the same program checks that a disabled
// program passes its block through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "unpack/filter_vm.h"

static uint32_t take32(const uint8_t*& p, size_t& left) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && left; i++, left--) v |= uint32_t(*p++) << (8 * i);
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FilterVm vm;
    vm.allocate();
    if (size < 2) return 0;
    uint32_t codeSize = (uint32_t(data[0]) | uint32_t(data[1]) << 8);
    data += 2, size -= 2;
    if (codeSize > size) codeSize = uint32_t(size);
    FilterProgram holder;
    FilterVm::prepareProgram(data, codeSize, holder);
    if (holder.instructionCount == 0 || holder.instructions[holder.instructionCount - 1].opcode != VmOpcode::Ret)
        abort();
    data += codeSize, size -= codeSize;

    FilterProgram pending;
    pending.shareInstructions(holder);
    pending.staticData.append(holder.staticData.data(), holder.staticData.size());
    for (int i = 0; i < 7; i++) pending.initialRegisters[i] = take32(data, size);
    // Keep the budget loop short enough for fuzzing speed only through the
    // block size; the interpreter itself is bounded by its budget.
    uint32_t blockLength = uint32_t(size < 0x3C000 ? size : 0x3C000);
    pending.initialRegisters[4] = blockLength;
    pending.globalData.resize(kVmFixedGlobalSize);
    std::memset(pending.globalData.data(), 0, kVmFixedGlobalSize);
    std::memcpy(pending.globalData.data(), pending.initialRegisters, 28);
    std::memcpy(pending.globalData.data() + kGlobalBlockLength, &blockLength, 4);
    vm.writeMemory(0, data, blockLength);
    bool ok = vm.executeProgram(pending);
    if (pending.outputPosition + pending.outputSize >= kVmMemorySize) abort();
    if (!ok) {
        // The program is now a bare RET: the block comes back unchanged.
        vm.writeMemory(0, data, blockLength);
        std::memcpy(vm.memory() + kVmGlobalAddress, pending.globalData.data(), kVmFixedGlobalSize);
        vm.executeProgram(pending);
        if (blockLength < 0x3C000 &&
            (pending.outputSize != blockLength || std::memcmp(vm.output(pending), data, blockLength) != 0))
            abort();
    }
    return 0;
}
