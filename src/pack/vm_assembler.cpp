// Bytecode assembly for filter VM programs.
#include "pack/vm_assembler.h"

namespace {

// Operands and byte-mode bit per opcode, as the bytecode codes them.
int operandCount(VmOpcode op) {
    // Every opcode not listed, for example Mov or Cmp, takes two operands.
    switch (op) {
    case VmOpcode::Ret: case VmOpcode::Pusha: case VmOpcode::Popa:
    case VmOpcode::Pushf: case VmOpcode::Popf: case VmOpcode::Print:
        return 0;
    case VmOpcode::Jz: case VmOpcode::Jnz: case VmOpcode::Inc: case VmOpcode::Dec:
    case VmOpcode::Jmp: case VmOpcode::Js: case VmOpcode::Jns: case VmOpcode::Jb:
    case VmOpcode::Jbe: case VmOpcode::Ja: case VmOpcode::Jae: case VmOpcode::Push:
    case VmOpcode::Pop: case VmOpcode::Call: case VmOpcode::Not: case VmOpcode::Neg:
    case VmOpcode::Standard:
        return 1;
    default:
        return 2;
    }
}

// These opcodes carry one bit after the opcode that selects byte operands; an immediate is then
// written as eight plain bits.
bool hasByteMode(VmOpcode op) {
    switch (op) {
    case VmOpcode::Mov: case VmOpcode::Cmp: case VmOpcode::Add: case VmOpcode::Sub:
    case VmOpcode::Inc: case VmOpcode::Dec: case VmOpcode::Xor: case VmOpcode::And:
    case VmOpcode::Or: case VmOpcode::Test: case VmOpcode::Not: case VmOpcode::Shl:
    case VmOpcode::Shr: case VmOpcode::Sar: case VmOpcode::Neg: case VmOpcode::Xchg:
    case VmOpcode::Mul: case VmOpcode::Div: case VmOpcode::Adc: case VmOpcode::Sbb:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Writes the placeholder for the check byte and a 0 flag for no static data, once only. A later
// staticData call is then ignored.
void VmAssembler::begin() {
    if (started) return;
    started = true;
    bits.putByte(0);  // check byte, filled in by finish
    bits.putBits(0, 1);  // no static data
}

// Static data writes flag 1, the count minus one, then the bytes. A count of zero is ignored and
// leaves begin to write the plain form.
void VmAssembler::staticData(const uint8_t* bytes, uint32_t n) {
    if (started || n == 0) return;
    started = true;
    bits.putByte(0);
    bits.putBits(1, 1);
    bits.putNumber(n - 1);
    for (uint32_t i = 0; i < n; i++) bits.putByte(bytes[i]);
}

// Prefixes: 1 for a register, 00 for an immediate, 010 for memory, 0110 for displaced memory and
// 0111 for an absolute address. An operand of kind None is written as the immediate held in its
// value.
void VmAssembler::putOperand(const VmAsmOperand& op, bool byteMode) {
    switch (op.kind) {
    case VmAsmOperand::Register:
        bits.putBits(8 | (op.reg & 7), 4);
        break;
    case VmAsmOperand::None:
    case VmAsmOperand::Immediate:
        bits.putBits(0, 2);
        if (byteMode) bits.putBits(op.value & 0xFF, 8);
        else bits.putNumber(op.value);
        break;
    case VmAsmOperand::Memory:
        bits.putBits(0x10 | (op.reg & 7), 6);
        break;
    case VmAsmOperand::MemoryDisplaced:
        bits.putBits(0x30 | (op.reg & 7), 7);
        bits.putNumber(op.value);
        break;
    case VmAsmOperand::MemoryAbsolute:
        bits.putBits(7, 4);
        bits.putNumber(op.value);
        break;
    }
}

// Codes below 8 take 4 bits, 0ccc; others take 6 bits as code + 24, so code 8 becomes 100000 and
// its leading 1 sets it apart.
void VmAssembler::emit(VmOpcode opcode, VmAsmOperand op1, VmAsmOperand op2, bool byteMode) {
    if (opcode == VmOpcode::Standard) return;  // internal only, has no code
    begin();
    uint32_t code = static_cast<uint32_t>(opcode);
    if (code < 8) bits.putBits(code, 4);
    else bits.putBits(code + 24, 6);
    bool bm = hasByteMode(opcode) && byteMode;
    if (hasByteMode(opcode)) bits.putBits(bm ? 1 : 0, 1);
    int n = operandCount(opcode);
    if (n >= 1) putOperand(op1, bm);
    if (n == 2) putOperand(op2, bm);
    count++;
}

// The check byte is the XOR of every byte after it, and it is written over the placeholder that
// begin reserved.
void VmAssembler::finish(GrowArray<uint8_t>& bytecode, uint32_t extraBits) {
    begin();
    bits.putBits(0, extraBits);
    GrowArray<uint8_t>& out = bits.bytes();
    uint8_t check = 0;
    for (size_t i = 1; i < out.size(); i++) check ^= out[i];
    out[0] = check;
    bytecode.clear();
    bytecode.append(out.data(), out.size());
}
