// x86-64 code filter: the writer's transform and the reader's VM program.
#include "pack/x64_code_filter.h"

#include <cstring>

#include "pack/vm_assembler.h"
#include "unpack/filter_vm.h"

namespace {

// Table values: what a byte starts when the scan meets it. The program
// marks the end of the block with a byte of kind kEndMark, so its inner loop
// tests one table value per byte and no bound; in the data that byte is plain.
constexpr uint8_t kPlain = 0, kRel32 = 1, kModRm = 2, kEndMark = 3;
constexpr uint8_t kEndByte = 0xF1;  // rare in compiled code

struct OpcodeTable {
    uint8_t kind[256] = {};
    constexpr OpcodeTable() {
        kind[0xE8] = kind[0xE9] = kRel32;
        // One-byte opcodes with a ModRM operand that compilers use with
        // RIP-relative addresses (mov, lea, arithmetic, compare, test, movsxd,
        // group 1/3/5), and second bytes of 0F opcodes (SSE moves, movzx,
        // movsx) that take one.
        const uint8_t modRm[] = {0x01, 0x03, 0x09, 0x0B, 0x10, 0x11, 0x21, 0x23, 0x28, 0x29, 0x2B, 0x2E, 0x2F,
                                 0x31, 0x33, 0x38, 0x39, 0x3A, 0x3B, 0x54, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x6F,
                                 0x7F, 0x80, 0x81, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8D,
                                 0xB6, 0xB7, 0xBE, 0xBF, 0xC6, 0xC7, 0xF6, 0xF7, 0xFF};
        for (uint8_t b : modRm) kind[b] = kModRm;
        kind[kEndByte] = kEndMark;
    }
};
constexpr OpcodeTable kTable;

inline uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

bool ripModRm(uint8_t b) { return (b & 0xC7) == 0x05; }

}  // namespace

void x64CodeEncode(const uint8_t* data, uint32_t size, uint32_t position, uint8_t* out) {
    std::memcpy(out, data, size);
    // A field must lie wholly inside the block; the scan ends at the first
    // one that does not.
    for (uint32_t pos = 0; pos < size;) {
        uint8_t kind = kTable.kind[out[pos++]];
        if (kind == kPlain || kind == kEndMark) continue;
        if (kind == kModRm) {
            if (pos >= size) break;
            if (!ripModRm(out[pos])) continue;
            pos++;
        }
        if (size - pos < 4) break;
        store32(out + pos, load32(out + pos) + pos + position);
        pos += 4;
    }
}

void x64CodeFilterBytecode(GrowArray<uint8_t>& bytecode) {
    // r0 = scan position, r1 = byte or table value, r2 = field end,
    // r4 = size, r6 = block position in the entry less 4. The table is the
    // static data, which lands right after the fixed global bytes. The end
    // mark goes after the block, where the output does not reach.
    constexpr uint32_t kTableAddress = kVmGlobalAddress + kVmFixedGlobalSize;
    constexpr uint32_t kLoop = 2, kField = 10, kModRmCheck = 18, kEndCheck = 24, kEnd = 26;
    VmAssembler a;
    a.staticData(kTable.kind, 256);
    a.emitByte(VmOpcode::Mov, vmMem(4), vmImm(kEndByte));        // 0
    a.emit(VmOpcode::Sub, vmReg(6), vmImm(4));                   // 1
    a.emit(VmOpcode::Movzx, vmReg(1), vmMem(0));                 // 2: loop
    a.emit(VmOpcode::Inc, vmReg(0));                             // 3
    a.emit(VmOpcode::Movzx, vmReg(1), vmMem(1, kTableAddress));  // 4
    a.emit(VmOpcode::Test, vmReg(1), vmReg(1));                  // 5
    a.jumpTo(VmOpcode::Jz, kLoop);                               // 6: plain byte
    a.emit(VmOpcode::Cmp, vmReg(1), vmImm(kModRm));              // 7
    a.jumpTo(VmOpcode::Jz, kModRmCheck);                         // 8
    a.jumpTo(VmOpcode::Ja, kEndCheck);                           // 9
    a.emit(VmOpcode::Mov, vmReg(2), vmReg(0));                   // 10: field at r0
    a.emit(VmOpcode::Add, vmReg(2), vmImm(4));                   // 11
    a.emit(VmOpcode::Cmp, vmReg(2), vmReg(4));                   // 12
    a.jumpTo(VmOpcode::Ja, kEnd);                                // 13: past the block
    a.emit(VmOpcode::Mov, vmReg(0), vmReg(2));                   // 14
    a.emit(VmOpcode::Add, vmReg(2), vmReg(6));                   // 15: field + position
    a.emit(VmOpcode::Sub, vmMem(0, 0xFFFFFFFCu), vmReg(2));      // 16
    a.jumpTo(VmOpcode::Jmp, kLoop);                              // 17
    a.emit(VmOpcode::Movzx, vmReg(1), vmMem(0));                 // 18: ModRM
    a.emit(VmOpcode::And, vmReg(1), vmImm(0xC7));                // 19
    a.emit(VmOpcode::Cmp, vmReg(1), vmImm(5));                   // 20
    a.jumpTo(VmOpcode::Jnz, kLoop);                              // 21
    a.emit(VmOpcode::Inc, vmReg(0));                             // 22
    a.jumpTo(VmOpcode::Jmp, kField);                             // 23
    a.emit(VmOpcode::Cmp, vmReg(0), vmReg(4));                   // 24: end mark, or
    a.jumpTo(VmOpcode::Jbe, kLoop);                              // 25: a data byte
    a.emit(VmOpcode::Ret);                                       // 26: end
    a.finish(bytecode);
}

bool x64CodeVerify(FilterVm& vm, FilterProgram& holder, const uint8_t* encoded, const uint8_t* original,
                   uint32_t size, uint32_t position) {
    if (size >= kVmGlobalAddress) return false;
    if (holder.instructionCount == 0) {
        GrowArray<uint8_t> code;
        x64CodeFilterBytecode(code);
        FilterVm::prepareProgram(code.data(), static_cast<uint32_t>(code.size()), holder);
    }
    vm.allocate();
    FilterProgram pending;
    pending.shareInstructions(holder);
    pending.staticData.append(holder.staticData.data(), holder.staticData.size());
    pending.initialRegisters[3] = kVmGlobalAddress;
    pending.initialRegisters[4] = size;
    pending.initialRegisters[6] = position;
    pending.globalData.resize(kVmFixedGlobalSize);
    std::memset(pending.globalData.data(), 0, kVmFixedGlobalSize);
    std::memcpy(pending.globalData.data(), pending.initialRegisters, 28);
    store32(pending.globalData.data() + kGlobalBlockLength, size);
    vm.writeMemory(0, encoded, size);
    if (!vm.executeProgram(pending)) return false;
    return pending.outputPosition == 0 && pending.outputSize == size &&
           std::memcmp(vm.output(pending), original, size) == 0;
}
