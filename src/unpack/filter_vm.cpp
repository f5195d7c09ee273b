// Program preparation, memory set-up and result collection of the filter VM.
// The interpreter loop itself lives in vm_interpreter.cpp.
#include "unpack/filter_vm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/crc32.h"
#include "core/error_accounting.h"
#include "unpack/standard_filters.h"
#include "unpack/vm_bytecode_reader.h"
#include "unpack/vm_interpreter.h"
#include "unpack/x64_code_native.h"

namespace {

// Reads four bytes as a little-endian word one byte at a time, so the result does not depend on
// host byte order or alignment.
constexpr uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The low two bits give the operand count; kByteMode means a byte-mode flag bit follows the
// opcode; kJump means an immediate operand is turned into an instruction index.
enum : uint8_t { kNoOperands = 0, kOneOperand = 1, kTwoOperands = 2, kByteMode = 4, kJump = 8 };

// Operand count, byte-mode bit and jump rule of each bytecode opcode.
constexpr uint8_t kOpcodeTraits[kVmOpcodeCount] = {
    kTwoOperands | kByteMode,  // MOV
    kTwoOperands | kByteMode,  // CMP
    kTwoOperands | kByteMode,  // ADD
    kTwoOperands | kByteMode,  // SUB
    kOneOperand | kJump,       // JZ
    kOneOperand | kJump,       // JNZ
    kOneOperand | kByteMode,   // INC
    kOneOperand | kByteMode,   // DEC
    kOneOperand | kJump,       // JMP
    kTwoOperands | kByteMode,  // XOR
    kTwoOperands | kByteMode,  // AND
    kTwoOperands | kByteMode,  // OR
    kTwoOperands | kByteMode,  // TEST
    kOneOperand | kJump,       // JS
    kOneOperand | kJump,       // JNS
    kOneOperand | kJump,       // JB
    kOneOperand | kJump,       // JBE
    kOneOperand | kJump,       // JA
    kOneOperand | kJump,       // JAE
    kOneOperand,               // PUSH
    kOneOperand,               // POP
    kOneOperand | kJump,       // CALL
    kNoOperands,               // RET
    kOneOperand | kByteMode,   // NOT
    kTwoOperands | kByteMode,  // SHL
    kTwoOperands | kByteMode,  // SHR
    kTwoOperands | kByteMode,  // SAR
    kOneOperand | kByteMode,   // NEG
    kNoOperands,               // PUSHA
    kNoOperands,               // POPA
    kNoOperands,               // PUSHF
    kNoOperands,               // POPF
    kTwoOperands,              // MOVZX
    kTwoOperands,              // MOVSX
    kTwoOperands | kByteMode,  // XCHG
    kTwoOperands | kByteMode,  // MUL
    kTwoOperands | kByteMode,  // DIV
    kTwoOperands | kByteMode,  // ADC
    kTwoOperands | kByteMode,  // SBB
    kNoOperands,               // PRINT
    kOneOperand,               // STANDARD
};

// Chooses the operand kind from the leading bits of the next 16: a set top bit is a register in
// the next three bits, 00 is an immediate, and the other forms below are memory operands.
void readOperand(VmBytecodeReader& in, bool byteMode, FilterOperand& op) {
    uint32_t v = in.peek16();
    if (v & 0x8000) {
        op.kind = VmOperandKind::Register;
        op.reg = (v >> 12) & 7;
        in.skip(4);
    } else if ((v & 0xC000) == 0) {
        op.kind = VmOperandKind::Immediate;
        if (byteMode) {
            op.value = (v >> 6) & 0xFF;
            in.skip(10);
        } else {
            in.skip(2);
            op.value = in.readNumber();
        }
    } else if ((v & 0x2000) == 0) {  // 010rrr
        op.kind = VmOperandKind::Memory;
        op.reg = (v >> 10) & 7;
        in.skip(6);
    } else if ((v & 0x1000) == 0) {  // 0110rrr + displacement
        op.kind = VmOperandKind::Memory;
        op.reg = (v >> 9) & 7;
        in.skip(7);
        op.base = in.readNumber();
    } else {  // 0111 + absolute address
        op.kind = VmOperandKind::Memory;
        op.reg = kVmZeroRegister;
        in.skip(4);
        op.base = in.readNumber();
    }
}

// Short jump immediates are coded relative to the jump itself with the small
// values moved around; 256 and more are absolute instruction indexes. Every
// value is kept as a 32-bit index; one outside the program simply ends it.
uint32_t jumpTarget(uint32_t immediate, uint32_t ownIndex) {
    // Traced at index 20: immediate 3 targets 23, 12 targets 16 (12 - 16), 20 targets 32 (20 - 8),
    // 140 gives -124 and so an index far past the program, and 300 targets 44.
    int32_t d = static_cast<int32_t>(immediate);
    if (d >= 256) return static_cast<uint32_t>(d - 256);
    if (d >= 136) d -= 264;
    else if (d >= 16) d -= 8;
    else if (d >= 8) d -= 16;
    return ownIndex + static_cast<uint32_t>(d);
}

// Must come after the last push so that instructions and instructionCount describe the finished
// array; the default instruction is the RET that ends every program.
void finishProgram(FilterProgram& program) {
    program.ownInstructions.push(FilterInstruction{});  // the final RET
    program.instructions = program.ownInstructions.data();
    program.instructionCount = static_cast<uint32_t>(program.ownInstructions.size());
}

void decodeInstructions(const uint8_t* bytecode, uint32_t size, FilterProgram& program) {
    VmBytecodeReader in(bytecode, std::min(size, kVmBytecodeBufferSize));
    in.skip(8);  // check byte
    if (in.read(1)) {
        // n + 1 wraps to 0 when the number is 0xFFFFFFFF, and then no static byte is taken.
        uint32_t n = in.readNumber() + 1;
        for (; n != 0 && in.bytePosition() < size; n--) program.staticData.push(static_cast<uint8_t>(in.read(8)));
    }
    while (in.bytePosition() < size) {
        FilterInstruction ins;
        uint32_t v = in.peek16();
        uint32_t code;
        // Codes 0..7 take 4 bits; a leading 1 takes 6 bits, whose value 32..63 minus 24 gives
        // 8..39, so the table's last entry, STANDARD, never comes from bytecode.
        if ((v & 0x8000) == 0) {
            code = v >> 12;
            in.skip(4);
        } else {
            code = (v >> 10) - 24;
            in.skip(6);
        }
        ins.opcode = static_cast<VmOpcode>(code);
        uint8_t traits = kOpcodeTraits[code];
        // Opcodes without kByteMode read no flag bit and keep byteMode as constructed.
        if (traits & kByteMode) ins.byteMode = in.read(1) != 0;
        uint8_t operands = traits & 3;
        if (operands >= 1) readOperand(in, ins.byteMode, ins.op1);
        if (operands == 2) readOperand(in, ins.byteMode, ins.op2);
        // The index this instruction will take, from which relative jumps count.
        uint32_t index = static_cast<uint32_t>(program.ownInstructions.size());
        if (operands == 1 && (traits & kJump) && ins.op1.kind == VmOperandKind::Immediate)
            ins.op1.value = jumpTarget(ins.op1.value, index);
        program.ownInstructions.push(ins);
    }
}

}  // namespace

FilterVm::~FilterVm() { std::free(mem); }

// A second call keeps the existing memory; the kVmSpareBytes past kVmMemorySize are zeroed too.
void FilterVm::allocate() {
    if (mem != nullptr) return;
    mem = static_cast<uint8_t*>(std::calloc(kVmMemorySize + kVmSpareBytes, 1));
    if (mem == nullptr) outOfMemory();
}

void FilterVm::prepareBareProgram(FilterProgram& program) {
    program.x64CodeNative = false;
    program.ownInstructions.clear();
    program.staticData.clear();
    finishProgram(program);
}

// Size 0, a null pointer, or a first byte that differs from the XOR of all the others leaves only
// the final RET. Otherwise, with native set, a recognised standard filter becomes one Standard
// instruction carrying its kind; other bytecode is decoded, and x64CodeNative is set only when
// native is set and the program is recognised.
void FilterVm::prepareProgram(const uint8_t* bytecode, uint32_t size, FilterProgram& program, bool native) {
    program.x64CodeNative = false;
    program.ownInstructions.clear();
    program.staticData.clear();
    if (size == 0 || bytecode == nullptr) {
        finishProgram(program);
        return;
    }
    // Example: for bytes 5, 1, 4 the check is 1 ^ 4 = 5, equal to the first byte, so the bytecode
    // is accepted.
    uint8_t check = 0;
    for (uint32_t i = 1; i < size; i++) check ^= bytecode[i];
    if (check == bytecode[0]) {
        StandardFilter kind = native ? recogniseStandardFilter(bytecode, size) : StandardFilter::None;
        if (kind != StandardFilter::None) {
            FilterInstruction ins;
            ins.opcode = VmOpcode::Standard;
            ins.op1.value = static_cast<uint32_t>(kind);
            program.ownInstructions.push(ins);
        } else {
            decodeInstructions(bytecode, size, program);
            program.x64CodeNative = native && recogniseX64CodeProgram(bytecode, size);
        }
    }
    finishProgram(program);
}

// Nothing is written without memory or at an address at or past kVmMemorySize, and the count is
// cut at the end of memory; memmove allows a source inside VM memory itself.
void FilterVm::writeMemory(uint32_t address, const void* bytes, uint32_t count) {
    if (mem == nullptr || address >= kVmMemorySize || bytes == mem + address) return;
    std::memmove(mem + address, bytes, std::min(count, kVmMemorySize - address));
}

// Registers come from initialRegisters, with r7 set to kVmMemorySize and the zero register
// cleared; the result is false only when the interpreter fails, and the output position and size
// are collected either way.
bool FilterVm::executeProgram(FilterProgram& program) {
    allocate();
    VmRegisters regs;
    for (int i = 0; i < 7; i++) regs.r[i] = program.initialRegisters[i];
    regs.r[7] = kVmMemorySize;
    regs.r[kVmZeroRegister] = 0;
    regs.flags = 0;

    uint32_t globalCount = static_cast<uint32_t>(std::min<size_t>(program.globalData.size(), kVmGlobalSize));
    if (globalCount) std::memcpy(mem + kVmGlobalAddress, program.globalData.data(), globalCount);
    // Static data goes right after the global data, in whatever room of kVmGlobalSize is left:
    // global data that fills it leaves no room for any static byte.
    uint32_t staticCount =
        static_cast<uint32_t>(std::min<size_t>(program.staticData.size(), kVmGlobalSize - globalCount));
    if (staticCount) std::memcpy(mem + kVmGlobalAddress + globalCount, program.staticData.data(), staticCount);

    bool ok = true;
    const bool hasCode = program.instructions != nullptr && program.instructionCount != 0;
    // A disabled program (first instruction RET) stays disabled natively too.
    const bool ranNatively = hasCode && program.x64CodeNative &&
                             program.instructions[0].opcode != VmOpcode::Ret && runX64CodeNative(mem, regs.r);
    // The interpreter runs whenever native execution was not chosen or runX64CodeNative returned
    // false.
    if (hasCode && !ranNatively) {
        ok = interpretProgram(program.instructions, program.instructionCount, regs, mem);
        // A program that ran away is disabled for every later block that uses it.
        if (!ok) program.instructions[0] = FilterInstruction{};
    }

    // Both words are masked into memory; an output that would reach kVmMemorySize becomes empty at
    // position 0.
    uint32_t position = load32(mem + kVmOutputPositionAddress) & kVmMemoryMask;
    uint32_t size = load32(mem + kVmOutputSizeAddress) & kVmMemoryMask;
    if (position + size >= kVmMemorySize) position = size = 0;
    program.outputPosition = position;
    program.outputSize = size;
    return ok;
}
