// The filter VM's interpreter loop. Instructions arrive fully decoded: each
// operand resolves to a byte pointer (a register, the instruction's own value
// field, or masked VM memory) with one switch, so the loop does no bit parsing.
// Registers are addressed through byte pointers like memory, which relies on
// a little-endian host (every target of the project is one).
#include "unpack/vm_interpreter.h"

#include <bit>
#include <cstring>

#include "unpack/standard_filters.h"

// The cast in locate yields the address of a register's lowest byte only on a little-endian host,
// which byte-mode reads and writes of registers depend on.
static_assert(std::endian::native == std::endian::little, "VM registers are addressed bytewise");

namespace {

// memcpy lets 4-byte values be read from any byte address, since a memory operand may land on an
// unaligned offset.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Register operands give the register's own storage, and memory operands wrap register plus base
// into the VM memory through kVmMemoryMask. Any other kind points at the instruction's value
// field, so a write to it changes the stored instruction.
inline uint8_t* locate(FilterOperand& op, uint32_t* r, uint8_t* memory) {
    switch (op.kind) {
    case VmOperandKind::Register:
        return reinterpret_cast<uint8_t*>(&r[op.reg]);
    case VmOperandKind::Memory:
        return memory + ((r[op.reg] + op.base) & kVmMemoryMask);
    default:
        return reinterpret_cast<uint8_t*>(&op.value);
    }
}

// A zero result gives Zero alone; otherwise the flags are whichever kVmFlagSign bits the result
// has set.
inline uint32_t flagsOf(uint32_t result) { return result == 0 ? kVmFlagZero : (result & kVmFlagSign); }
// Borrow means the difference exceeds the minuend: 3 - 5 gives 0xFFFFFFFE > 3, so Carry. With an
// incoming borrow, equality also counts: 3 - 0xFFFFFFFF - 1 gives 3. A zero result reports Zero
// without Carry.
inline uint32_t subFlags(uint32_t result, uint32_t v1, bool carry) {
    return result == 0 ? kVmFlagZero : ((result > v1 || (carry && result == v1)) ? kVmFlagCarry : 0) | (result & kVmFlagSign);
}
// A wrapped sum is smaller than v1: 0xFFFFFFFF + 2 gives 1, so Carry. With an incoming carry, v1 +
// 0xFFFFFFFF + 1 equals v1 and also sets Carry.
inline uint32_t addFlags(uint32_t result, uint32_t v1, bool carry) {
    return result == 0 ? kVmFlagZero : ((result < v1 || (carry && result == v1)) ? kVmFlagCarry : 0) | (result & kVmFlagSign);
}

}  // namespace

// Registers change in place through regs.r, but flags are kept in a local until the run ends. The
// first instruction is read before any bound check, so count must be at least 1.
bool interpretProgram(FilterInstruction* code, uint32_t count, VmRegisters& regs, uint8_t* memory) {
    uint32_t* r = regs.r;
    uint32_t flags = regs.flags;
    int32_t budget = kVmOperationBudget;
    uint32_t ip = 0;
    uint32_t target = 0;
    bool result = true;

    for (;;) {
        // Both operands are located before dispatch, even for opcodes that use one or none.
        FilterInstruction& ins = code[ip];
        uint8_t* a = locate(ins.op1, r, memory);
        uint8_t* b = locate(ins.op2, r, memory);
        const bool bm = ins.byteMode;
        // Values read in byte mode are the low byte, zero-extended; writes in
        // byte mode change that one byte only.
        auto get = [bm](const uint8_t* p) -> uint32_t { return bm ? *p : load32(p); };
        auto put = [bm](uint8_t* p, uint32_t v) {
            if (bm) *p = static_cast<uint8_t>(v);
            else store32(p, v);
        };

        switch (ins.opcode) {
        case VmOpcode::Mov:
            put(a, get(b));
            break;
        case VmOpcode::Cmp: {
            uint32_t v1 = get(a);
            flags = subFlags(v1 - get(b), v1, false);
            break;
        }
        case VmOpcode::Add: {
            uint32_t v1 = get(a), res = v1 + get(b);
            flags = addFlags(res, v1, false);
            put(a, res);
            break;
        }
        case VmOpcode::Sub: {
            uint32_t v1 = get(a), res = v1 - get(b);
            flags = subFlags(res, v1, false);
            put(a, res);
            break;
        }
        // Jumps take their target from op1 as an instruction index, read at the jump label.
        case VmOpcode::Jz:
            if (flags & kVmFlagZero) goto jump;
            break;
        case VmOpcode::Jnz:
            if (!(flags & kVmFlagZero)) goto jump;
            break;
        case VmOpcode::Inc: {
            uint32_t res = get(a) + 1;
            put(a, res);
            flags = flagsOf(res);
            break;
        }
        case VmOpcode::Dec: {
            uint32_t res = get(a) - 1;
            put(a, res);
            flags = flagsOf(res);
            break;
        }
        case VmOpcode::Jmp:
            goto jump;
        case VmOpcode::Xor: {
            uint32_t res = get(a) ^ get(b);
            put(a, res);
            flags = flagsOf(res);
            break;
        }
        case VmOpcode::And: {
            uint32_t res = get(a) & get(b);
            put(a, res);
            flags = flagsOf(res);
            break;
        }
        case VmOpcode::Or: {
            uint32_t res = get(a) | get(b);
            put(a, res);
            flags = flagsOf(res);
            break;
        }
        case VmOpcode::Test:
            flags = flagsOf(get(a) & get(b));
            break;
        case VmOpcode::Js:
            if (flags & kVmFlagSign) goto jump;
            break;
        case VmOpcode::Jns:
            if (!(flags & kVmFlagSign)) goto jump;
            break;
        case VmOpcode::Jb:
            if (flags & kVmFlagCarry) goto jump;
            break;
        case VmOpcode::Jbe:
            if (flags & (kVmFlagCarry | kVmFlagZero)) goto jump;
            break;
        case VmOpcode::Ja:
            if (!(flags & (kVmFlagCarry | kVmFlagZero))) goto jump;
            break;
        case VmOpcode::Jae:
            if (!(flags & kVmFlagCarry)) goto jump;
            break;
        // Push and Pop move 32 bits whatever the byte mode. r7 is the stack pointer, lowered
        // before the store and masked into memory.
        case VmOpcode::Push: {
            uint32_t v = load32(a);
            r[7] -= 4;
            store32(memory + (r[7] & kVmMemoryMask), v);
            break;
        }
        case VmOpcode::Pop:
            store32(a, load32(memory + (r[7] & kVmMemoryMask)));
            r[7] += 4;
            break;
        // The return address pushed is the index of the next instruction.
        case VmOpcode::Call:
            target = load32(a);
            r[7] -= 4;
            store32(memory + (r[7] & kVmMemoryMask), ip + 1);
            goto transfer;
        case VmOpcode::Ret:
            // A stack pointer at or past the memory size means nothing is left to return to, so
            // the run ends with true.
            if (r[7] >= kVmMemorySize) goto done;
            target = load32(memory + (r[7] & kVmMemoryMask));
            r[7] += 4;
            goto transfer;
        case VmOpcode::Not:
            put(a, ~get(a));
            break;
        case VmOpcode::Shl: {
            // Carry is the last bit shifted out, bit 31 of v1 shifted by count - 1. For 0x80000001
            // << 1 that bit is set, and the result is 2.
            uint32_t v1 = get(a), v2 = get(b), res = v1 << (v2 & 31);
            flags = flagsOf(res) | (((v1 << ((v2 - 1) & 31)) & 0x80000000u) ? kVmFlagCarry : 0);
            put(a, res);
            break;
        }
        case VmOpcode::Shr: {
            uint32_t v1 = get(a), v2 = get(b), res = v1 >> (v2 & 31);
            // Carry is bit count - 1 of v1. For 6 >> 2 that bit is 1, and the result is 1.
            flags = flagsOf(res) | ((v1 >> ((v2 - 1) & 31)) & 1 ? kVmFlagCarry : 0);
            put(a, res);
            break;
        }
        case VmOpcode::Sar: {
            uint32_t v1 = get(a), v2 = get(b);
            uint32_t res = static_cast<uint32_t>(static_cast<int32_t>(v1) >> (v2 & 31));
            flags = flagsOf(res) | ((v1 >> ((v2 - 1) & 31)) & 1 ? kVmFlagCarry : 0);
            put(a, res);
            break;
        }
        case VmOpcode::Neg: {
            uint32_t res = 0u - get(a);
            // Any nonzero negation sets Carry.
            flags = res == 0 ? kVmFlagZero : kVmFlagCarry | (res & kVmFlagSign);
            put(a, res);
            break;
        }
        // r0 goes to s-4 and r7 to s-32, holding the original s.
        case VmOpcode::Pusha: {
            uint32_t s = r[7];
            for (uint32_t i = 0; i < 8; i++) store32(memory + ((s - 4 * (i + 1)) & kVmMemoryMask), r[i]);
            r[7] = s - 32;
            break;
        }
        // Reads upward from s into r7 down to r0, and r7 keeps the loaded value. After a matching
        // Pusha at s, the load from s-32 restores r7 to s.
        case VmOpcode::Popa: {
            uint32_t s = r[7];
            for (uint32_t i = 0; i < 8; i++) r[7 - i] = load32(memory + ((s + 4 * i) & kVmMemoryMask));
            break;
        }
        case VmOpcode::Pushf:
            r[7] -= 4;
            store32(memory + (r[7] & kVmMemoryMask), flags);
            break;
        case VmOpcode::Popf:
            flags = load32(memory + (r[7] & kVmMemoryMask));
            r[7] += 4;
            break;
        // Movzx and Movsx read one byte of b and always write 32 bits.
        case VmOpcode::Movzx:
            store32(a, *b);
            break;
        case VmOpcode::Movsx:
            store32(a, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*b))));
            break;
        case VmOpcode::Xchg: {
            uint32_t v1 = get(a), v2 = get(b);
            put(a, v2);
            put(b, v1);
            break;
        }
        case VmOpcode::Mul:
            put(a, get(a) * get(b));
            break;
        case VmOpcode::Div: {
            uint32_t v2 = get(b);
            // A zero divisor leaves the destination and the flags unchanged.
            if (v2 != 0) put(a, get(a) / v2);
            break;
        }
        case VmOpcode::Adc: {
            // The carry flag's value is added as it stands.
            uint32_t c = flags & kVmFlagCarry, v1 = get(a), res = v1 + get(b) + c;
            flags = addFlags(res, v1, c != 0);
            put(a, res);
            break;
        }
        case VmOpcode::Sbb: {
            uint32_t c = flags & kVmFlagCarry, v1 = get(a), res = v1 - get(b) - c;
            flags = subFlags(res, v1, c != 0);
            put(a, res);
            break;
        }
        case VmOpcode::Print:
            break;
        case VmOpcode::Standard:
            // op1's value selects the standard filter, which works on the same memory and
            // registers.
            runStandardFilter(ins.op1.value, memory, r);
            break;
        }
        // Straight-line step: the budget is charged here and tested only at
        // transfers of control, which every endless program must pass.
        budget--;
        // Running past the last instruction ends the program normally.
        if (++ip >= count) goto done;
        continue;

    jump:
        // The target is read as 32 bits even in byte mode.
        target = load32(a);
    transfer:
        // A target outside the program ends the run with true, before any budget is charged.
        if (target >= count) goto done;
        // Taken jumps come here without the straight-line charge, so each transfer costs one unit.
        // Only here can the budget end the run.
        if (--budget <= 0) {
            result = false;
            goto done;
        }
        ip = target;
    }
done:
    // Only flags need writing back, since registers were updated through regs.r.
    regs.flags = flags;
    return result;
}
