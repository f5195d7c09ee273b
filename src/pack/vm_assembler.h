#pragma once
// A small assembler for filter VM bytecode: the writer uses it for the bodies
// of its standard programs, tests and fuzzing use it for custom programs.
#include <cstdint>

#include "core/grow_array.h"
#include "pack/filter_bit_writer.h"
#include "unpack/filter_vm.h"

struct VmAsmOperand {
    enum Kind : uint8_t { None, Register, Immediate, Memory, MemoryDisplaced, MemoryAbsolute };
    Kind kind = None;
    uint8_t reg = 0;
    uint32_t value = 0;  // immediate, displacement or absolute address
};

inline VmAsmOperand vmReg(uint8_t r) { return {VmAsmOperand::Register, r, 0}; }
inline VmAsmOperand vmImm(uint32_t v) { return {VmAsmOperand::Immediate, 0, v}; }
inline VmAsmOperand vmMem(uint8_t r) { return {VmAsmOperand::Memory, r, 0}; }
inline VmAsmOperand vmMem(uint8_t r, uint32_t displacement) { return {VmAsmOperand::MemoryDisplaced, r, displacement}; }
inline VmAsmOperand vmAbs(uint32_t address) { return {VmAsmOperand::MemoryAbsolute, 0, address}; }

class VmAssembler {
public:
    // Static data must come before the first instruction.
    void staticData(const uint8_t* bytes, uint32_t count);

    // One instruction. Opcodes without byte mode ignore `byteMode`; operands
    // beyond the opcode's count are not written.
    void emit(VmOpcode opcode, VmAsmOperand op1 = {}, VmAsmOperand op2 = {}, bool byteMode = false);
    void emitByte(VmOpcode opcode, VmAsmOperand op1 = {}, VmAsmOperand op2 = {}) { emit(opcode, op1, op2, true); }

    // A jump or CALL to an instruction index, coded as an absolute target.
    void jumpTo(VmOpcode opcode, uint32_t targetIndex) { emit(opcode, vmImm(targetIndex + 256)); }
    // A jump or CALL whose immediate is written as given (the coded form).
    void jumpRaw(VmOpcode opcode, uint32_t codedImmediate) { emit(opcode, vmImm(codedImmediate)); }

    uint32_t instructionCount() const { return count; }

    // The bytecode: the check byte, then the bits written so far. `extraBits`
    // zero bits are appended first (to pad or to test truncated programs).
    // Zero bits that fill the last byte decode as one more instruction, a
    // MOV of an immediate onto itself, which changes nothing.
    void finish(GrowArray<uint8_t>& bytecode, uint32_t extraBits = 0);

private:
    void begin();
    void putOperand(const VmAsmOperand& op, bool byteMode);

    FilterBitWriter bits;
    bool started = false;
    uint32_t count = 0;
};
