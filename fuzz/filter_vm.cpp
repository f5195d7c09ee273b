// Filter programs from arbitrary bytes: the first two bytes give the bytecode
// length, then the bytecode, then seven register values and the block. The
// run must end (budget), stay inside the VM memory, and report an output that
// lies inside it. A second run of the same program checks that a disabled
// program passes its block through.
//
// When the bytecode is the writer's x86-64 program (which the reader runs
// natively), the input goes on differently: seven registers as given (r4
// bounded to the block plus 256 bytes, r0 to r4 + 1), a word whose low 16
// bits count the record's extra global bytes (where the program's table lies) and those
// bytes, then the block. Two VMs with the same history run it, one natively
// and one interpreting, twice, and must leave every byte of memory the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "unpack/filter_vm.h"
#include "unpack/x64_code_native.h"

static uint32_t take32(const uint8_t*& p, size_t& left) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && left; i++, left--) v |= uint32_t(*p++) << (8 * i);
    return v;
}

static void compareNativeWithInterpreter(const uint8_t* code, uint32_t codeSize, const uint8_t* data, size_t size) {
    static FilterVm vms[2];  // [0] native, [1] interpreting; the same history
    FilterProgram holders[2], pending[2];
    uint32_t regs[7];
    for (uint32_t& r : regs) r = take32(data, size);
    uint32_t extra = take32(data, size) & 0xFFFF;
    if (extra > size) extra = uint32_t(size);
    const uint8_t* extraBytes = data;
    data += extra, size -= extra;
    const uint32_t blockLength = uint32_t(size < 0x3C000 ? size : 0x3C000);
    regs[4] %= blockLength + 0x100;
    regs[0] %= regs[4] + 2;
    for (int k = 0; k < 2; k++) {
        vms[k].allocate();
        FilterVm::prepareProgram(code, codeSize, holders[k], k == 0);
        FilterProgram& p = pending[k];
        p.shareInstructions(holders[k]);
        p.staticData.append(holders[k].staticData.data(), holders[k].staticData.size());
        std::memcpy(p.initialRegisters, regs, sizeof regs);
        p.globalData.resize(kVmFixedGlobalSize);
        std::memset(p.globalData.data(), 0, kVmFixedGlobalSize);
        std::memcpy(p.globalData.data(), regs, sizeof regs);
        std::memcpy(p.globalData.data() + kGlobalBlockLength, &blockLength, 4);
        if (extra) p.globalData.append(extraBytes, extra);
    }
    if (!holders[0].x64CodeNative || holders[1].x64CodeNative) abort();
    for (int run = 0; run < 2; run++) {
        bool ok[2];
        for (int k = 0; k < 2; k++) {
            if (blockLength) vms[k].writeMemory(0, data, blockLength);
            ok[k] = vms[k].executeProgram(pending[k]);
        }
        if (ok[0] != ok[1] || pending[0].outputPosition != pending[1].outputPosition ||
            pending[0].outputSize != pending[1].outputSize ||
            std::memcmp(vms[0].memory(), vms[1].memory(), kVmMemorySize + kVmSpareBytes) != 0)
            abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FilterVm vm;
    vm.allocate();
    if (size < 2) return 0;
    uint32_t codeSize = (uint32_t(data[0]) | uint32_t(data[1]) << 8);
    data += 2, size -= 2;
    if (codeSize > size) codeSize = uint32_t(size);
    if (recogniseX64CodeProgram(data, codeSize)) {
        compareNativeWithInterpreter(data, codeSize, data + codeSize, size - codeSize);
        return 0;
    }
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
