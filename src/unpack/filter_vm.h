#pragma once
// The filter virtual machine. Filter programs arrive as bytecode in the packed
// stream; prepareProgram turns a bytecode into fixed-size instructions once, and
// executeProgram runs them for every pending filter that names the program.
// The seven standard programs are recognised by length and CRC-32 and run
// natively (standard_filters.h); so is the writer's x86-64 code program
// (x64_code_native.h), with the interpreter behind it for runs the native
// loop does not cover.
//
// The VM runs programs taken from untrusted input, so every memory access is
// masked into the 256 KB memory (plus 4 spare bytes for 32-bit accesses at the
// top), every transfer of control is range-checked, and an operation budget
// stops programs that never end.
#include <cstddef>
#include <cstdint>

#include "core/grow_array.h"

// Sizes of the VM's address space and of the areas the format places in it.
constexpr uint32_t kVmMemorySize = 0x40000;
constexpr uint32_t kVmMemoryMask = kVmMemorySize - 1;
constexpr uint32_t kVmSpareBytes = 4;
constexpr uint32_t kVmGlobalAddress = 0x3C000;
constexpr uint32_t kVmGlobalSize = 0x2000;
constexpr uint32_t kVmFixedGlobalSize = 0x40;  // the global bytes every record carries
constexpr uint32_t kVmOutputSizeAddress = 0x3C01C;
constexpr uint32_t kVmOutputPositionAddress = 0x3C020;
constexpr uint32_t kVmBytecodeBufferSize = 32768;
constexpr int32_t kVmOperationBudget = 25000000;

// Offsets in the global bytes of a pending filter (little-endian 32-bit words).
constexpr uint32_t kGlobalBlockLength = 0x1C;
constexpr uint32_t kGlobalWrittenLow = 0x24;
constexpr uint32_t kGlobalWrittenHigh = 0x28;
constexpr uint32_t kGlobalRunCount = 0x2C;

// Flag bits of the VM.
constexpr uint32_t kVmFlagCarry = 1;
constexpr uint32_t kVmFlagZero = 2;
constexpr uint32_t kVmFlagSign = 0x80000000u;

enum class VmOpcode : uint8_t {
    Mov, Cmp, Add, Sub, Jz, Jnz, Inc, Dec,
    Jmp, Xor, And, Or, Test, Js, Jns, Jb,
    Jbe, Ja, Jae, Push, Pop, Call, Ret, Not,
    Shl, Shr, Sar, Neg, Pusha, Popa, Pushf, Popf,
    Movzx, Movsx, Xchg, Mul, Div, Adc, Sbb, Print,
    Standard,  // internal: runs a native standard filter, never coded in bytecode
};
constexpr int kVmOpcodeCount = static_cast<int>(VmOpcode::Standard) + 1;

enum class VmOperandKind : uint8_t { None, Register, Immediate, Memory };

// Register index 8 always holds 0: a memory operand without a register uses it
// as its base register, so every memory access is (reg + base) & mask.
constexpr uint8_t kVmZeroRegister = 8;

struct FilterOperand {
    VmOperandKind kind = VmOperandKind::None;
    uint8_t reg = 0;     // register number; for memory, the register added to base
    uint32_t value = 0;  // immediate value (a destination operand may overwrite it)
    uint32_t base = 0;   // displacement of a memory operand
};

struct FilterInstruction {
    VmOpcode opcode = VmOpcode::Ret;
    bool byteMode = false;
    FilterOperand op1, op2;
};

// A prepared program and, for a pending filter, what one run of it needs.
// A program holder owns its instructions (ownInstructions); a pending filter
// borrows the holder's array through shareInstructions, so the holder must
// outlive it. A run that fails turns the shared array's first instruction into
// RET, which makes every later run of that program pass its block through.
struct FilterProgram {
    GrowArray<FilterInstruction> ownInstructions;
    FilterInstruction* instructions = nullptr;
    uint32_t instructionCount = 0;
    GrowArray<uint8_t> staticData;
    GrowArray<uint8_t> globalData;      // at least kVmFixedGlobalSize bytes for a run
    uint32_t initialRegisters[7] = {};  // r0..r6
    uint32_t outputPosition = 0;        // after a run: where the output lies in VM memory
    uint32_t outputSize = 0;
    bool x64CodeNative = false;  // the instructions are the writer's x86-64 code program

    void shareInstructions(const FilterProgram& holder) {
        instructions = holder.instructions;
        instructionCount = holder.instructionCount;
        x64CodeNative = holder.x64CodeNative;
    }
};

class FilterVm {
public:
    FilterVm() = default;
    FilterVm(const FilterVm&) = delete;
    FilterVm& operator=(const FilterVm&) = delete;
    ~FilterVm();

    // Allocates the zero-filled memory once; failure is the out-of-memory exit.
    void allocate();
    bool allocated() const { return mem != nullptr; }
    uint8_t* memory() { return mem; }
    const uint8_t* memory() const { return mem; }

    // Builds the instructions and static data of a program holder from
    // bytecode (size 1..65535; other sizes give the bare RET). A wrong check
    // byte gives the bare RET; a standard bytecode gives STANDARD + RET.
    // Does not need the memory. With native false every program is
    // interpreted as its bytecode says (tests compare the two paths).
    static void prepareProgram(const uint8_t* bytecode, uint32_t size, FilterProgram& program, bool native = true);

    // The program of a holder whose bytecode was refused: the final RET alone,
    // which passes blocks through unchanged.
    static void prepareBareProgram(FilterProgram& program);

    // Copies min(count, 0x40000 - address) bytes to memory[address..] when
    // address < 0x40000; the source may overlap the memory.
    void writeMemory(uint32_t address, const void* bytes, uint32_t count);

    // Runs a pending filter: registers from initialRegisters, global bytes and
    // static data copied to 0x3C000, then the instructions. Leaves the output
    // in program.outputPosition / outputSize (position + size < 0x40000).
    // Returns false when the run failed (budget exhausted); the output is
    // still set from memory as after a successful run.
    bool executeProgram(FilterProgram& program);

    // The output of the last run of a program: memory + outputPosition.
    const uint8_t* output(const FilterProgram& program) const { return mem + program.outputPosition; }

private:
    uint8_t* mem = nullptr;
};
