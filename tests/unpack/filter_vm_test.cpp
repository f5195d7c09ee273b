// Filter VM: bytecode decoding, every instruction, byte mode, flags, memory
// addressing, control flow, the operation budget and the output rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pack/filter_bytecode.h"
#include "pack/vm_assembler.h"
#include "unpack/filter_vm.h"
#include "unpack/vm_interpreter.h"

namespace {

using Op = VmOpcode;

// finish writes the bytecode into a GrowArray, which is copied into a vector for the tests.
std::vector<uint8_t> assemble(VmAssembler& a, uint32_t extraBits = 0) {
    GrowArray<uint8_t> code;
    a.finish(code, extraBits);
    return std::vector<uint8_t>(code.data(), code.data() + code.size());
}

// Little-endian read; p[3] is widened before the shift by 24, so its top bit never lands in an
// int's sign bit.
uint32_t word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void putWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Runs a program the way the unpacker does: block at address 0, the 64
// global bytes with the registers and the block length, then execution.
struct VmRun {
    // One VM and its memory are reused across runs, so bytes outside the written block survive
    // from earlier runs.
    FilterVm vm;
    // Holds the decoded program between runs. Budget exhaustion rewrites its instructions, so the
    // change shows in every later run.
    FilterProgram holder;
    // Per-run copy that shares holder's instructions but gets its own static data, registers and
    // global bytes.
    FilterProgram pending;
    bool ok = true;

    VmRun() { vm.allocate(); }

    void prepare(const std::vector<uint8_t>& code) {
        FilterVm::prepareProgram(code.data(), uint32_t(code.size()), holder);
    }

    // Missing registers are zero-filled up to seven. r3 is always 0x3C000 and r4 always the block
    // length, whatever the caller passes in those slots.
    std::vector<uint8_t> run(const std::vector<uint8_t>& block, std::vector<uint32_t> regs = {}) {
        pending.shareInstructions(holder);
        pending.staticData.clear();
        pending.staticData.append(holder.staticData.data(), holder.staticData.size());
        regs.resize(7, 0);
        uint32_t init[7] = {regs[0], regs[1], regs[2], 0x3C000, uint32_t(block.size()), regs[5], regs[6]};
        std::memcpy(pending.initialRegisters, init, sizeof init);
        pending.globalData.resize(kVmFixedGlobalSize);
        std::memset(pending.globalData.data(), 0, kVmFixedGlobalSize);
        // The first 28 global bytes mirror r0..r6 as little-endian words. For a 3-byte block,
        // bytes 16..19 hold 3 and the block-length field holds 3 too.
        for (int i = 0; i < 7; i++) putWord(pending.globalData.data() + 4 * i, init[i]);
        putWord(pending.globalData.data() + kGlobalBlockLength, uint32_t(block.size()));
        // The block goes to address 0 before execution; memory past its end is left as earlier
        // runs wrote it.
        vm.writeMemory(0, block.data(), uint32_t(block.size()));
        ok = vm.executeProgram(pending);
        // The output points into VM memory and is copied at once, before the next run overwrites
        // it.
        const uint8_t* out = vm.output(pending);
        return std::vector<uint8_t>(out, out + pending.outputSize);
    }
};

// Runs decoded instructions directly so that registers and flags can be seen.
struct Interp {
    FilterVm vm;
    FilterProgram program;
    VmRegisters regs{};
    bool ok = true;

    Interp() { vm.allocate(); }

    void run(VmAssembler& a, uint32_t flags = 0) {
        std::vector<uint8_t> code = assemble(a);
        FilterVm::prepareProgram(code.data(), uint32_t(code.size()), program);
        rerun(flags);
    }
    // Registers are zeroed and r7 starts at the top of memory, the empty-stack position. Memory
    // and the decoded program are not reset, so writes into instructions persist.
    void rerun(uint32_t flags = 0) {
        std::memset(&regs, 0, sizeof regs);
        regs.r[7] = kVmMemorySize;
        regs.flags = flags;
        // Runs the decoded instructions without the global bytes or output handling that
        // executeProgram adds.
        ok = interpretProgram(program.instructions, program.instructionCount, regs, vm.memory());
    }
};

struct ArithCase {
    const char* name;
    Op op;
    bool byteMode;
    uint32_t v1, v2, flagsBefore;
    uint32_t result, flags;
};

// Short names so each table row fits on a line.
constexpr uint32_t C = kVmFlagCarry, Z = kVmFlagZero, S = kVmFlagSign;

// r0 = v1, then "op r0, #v2" (or "op r0" for one-operand opcodes).
const ArithCase kArith[] = {
    {"mov", Op::Mov, false, 1, 0x12345678, C, 0x12345678, C},
    {"add", Op::Add, false, 1, 2, 0, 3, 0},
    {"add to zero", Op::Add, false, 0xFFFFFFFF, 1, 0, 0, Z},
    {"add carry", Op::Add, false, 0xFFFFFFFF, 2, 0, 1, C},
    {"add sign", Op::Add, false, 0x7FFFFFFF, 1, 0, 0x80000000, S},
    {"add byte wraps without flags", Op::Add, true, 0xAABBCCFF, 1, 0, 0xAABBCC00, 0},
    {"sub borrow", Op::Sub, false, 1, 2, 0, 0xFFFFFFFF, C | S},
    {"sub zero", Op::Sub, false, 5, 5, C, 0, Z},
    {"sub byte", Op::Sub, true, 0x11223301, 2, 0, 0x112233FF, C | S},
    {"cmp stores nothing", Op::Cmp, false, 3, 5, 0, 3, C | S},
    {"adc with carry", Op::Adc, false, 5, 0xFFFFFFFF, C, 5, C},
    {"adc to zero", Op::Adc, false, 0xFFFFFFFF, 0, C, 0, Z},
    {"adc without carry", Op::Adc, false, 5, 6, 0, 11, 0},
    {"sbb with carry", Op::Sbb, false, 5, 0xFFFFFFFF, C, 5, C},
    {"sbb plain", Op::Sbb, false, 5, 1, C, 3, 0},
    {"inc byte keeps high bytes", Op::Inc, true, 0x123456FF, 0, Z, 0x12345600, 0},
    {"inc to zero", Op::Inc, false, 0xFFFFFFFF, 0, 0, 0, Z},
    {"dec to minus one", Op::Dec, false, 0, 0, 0, 0xFFFFFFFF, S},
    {"xor", Op::Xor, false, 0xF0F0, 0xFF00, C, 0x0FF0, 0},
    {"xor self zero", Op::Xor, false, 7, 7, 0, 0, Z},
    {"and", Op::And, false, 0x80000001, 0x80000000, 0, 0x80000000, S},
    {"or byte", Op::Or, true, 0xFFFFFF00, 0x81, 0, 0xFFFFFF81, 0},
    {"test stores nothing", Op::Test, false, 6, 1, C, 6, Z},
    {"not keeps flags", Op::Not, false, 0x0F0F0F0F, 0, C | Z, 0xF0F0F0F0, C | Z},
    {"not byte", Op::Not, true, 0x12345600, 0, 0, 0x123456FF, 0},
    {"shl carry out", Op::Shl, false, 0x80000001, 1, 0, 2, C},
    {"shl by zero takes bit 0 as carry", Op::Shl, false, 1, 0, 0, 1, C},
    {"shl by 33 is by 1", Op::Shl, false, 1, 33, 0, 2, 0},
    {"shr carry out", Op::Shr, false, 3, 1, 0, 1, C},
    {"shr to zero", Op::Shr, false, 1, 1, 0, 0, Z | C},
    {"sar sign", Op::Sar, false, 0x80000000, 4, 0, 0xF8000000, S},
    {"sar byte does not extend the byte", Op::Sar, true, 0x80, 1, 0, 0x40, 0},
    {"neg", Op::Neg, false, 5, 0, 0, 0xFFFFFFFB, C | S},
    {"neg zero", Op::Neg, false, 0, 0, C, 0, Z},
    {"mul keeps flags", Op::Mul, false, 0x10001, 0x10001, Z, 0x00020001, Z},
    {"mul byte", Op::Mul, true, 0xAA000010, 0x10, 0, 0xAA000000, 0},
    {"div", Op::Div, false, 42, 5, 0, 8, 0},
    {"div by zero does nothing", Op::Div, false, 42, 0, C, 42, C},
    {"movzx", Op::Movzx, false, 0xFFFFFFFF, 0x1F0, 0, 0xF0, 0},
    {"movsx", Op::Movsx, false, 0, 0x80, 0, 0xFFFFFF80, 0},
    {"xchg byte", Op::Xchg, true, 0x11111111, 0x22, 0, 0x11111122, 0},
};

// The flags are loaded by PUSH then POPF, then the operation runs with v2 as its immediate.
// Example "add carry": 0xFFFFFFFF + 2 is 0x100000001, truncated to 1, neither zero nor negative,
// so only C is set.
TEST(FilterVmInstructions, ArithmeticAndFlags) {
    for (const ArithCase& c : kArith) {
        SCOPED_TRACE(c.name);
        VmAssembler a;
        a.emit(Op::Mov, vmReg(0), vmImm(c.v1));
        a.emit(Op::Push, vmImm(c.flagsBefore));
        a.emit(Op::Popf);
        a.emit(c.op, vmReg(0), vmImm(c.v2), c.byteMode);
        Interp vm;
        vm.run(a);
        EXPECT_TRUE(vm.ok);
        EXPECT_EQ(vm.regs.r[0], c.result);
        // The whole flags word is compared, so a stray flag fails the case.
        EXPECT_EQ(vm.regs.flags, c.flags);
    }
}

TEST(FilterVmInstructions, AddressingModesAndMasking) {
    Interp vm;
    uint8_t* m = vm.vm.memory();
    VmAssembler a;
    a.emit(Op::Mov, vmReg(1), vmImm(0x100));
    a.emit(Op::Mov, vmMem(1), vmImm(0x11111111));         // [r1]
    a.emit(Op::Mov, vmMem(1, 8), vmImm(0x22222222));      // [r1 + 8]
    a.emit(Op::Mov, vmAbs(0x200), vmImm(0x33333333));     // [0x200]
    // Addresses are masked to the memory size: 0x100 + 0x40010 = 0x40110, which lands at 0x110.
    a.emit(Op::Mov, vmMem(1, 0x40000 + 0x10), vmReg(1));  // wraps to 0x110
    // The word at 0x3FFFE spills 0xCC and 0xDD into 0x40000 and 0x40001 instead of wrapping, which
    // is why m[0] keeps 0x5A.
    a.emit(Op::Mov, vmAbs(0x3FFFE), vmImm(0xDDCCBBAA));   // top: spare bytes, not address 0
    // Byte mode stores only 0xFF, the low byte of 0x1FF, leaving the other three bytes of
    // 0x77777777.
    a.emitByte(Op::Mov, vmAbs(0x300), vmImm(0x1FF));      // one byte
    a.emit(Op::Mov, vmReg(2), vmMem(1, 8));
    a.emit(Op::Movzx, vmReg(3), vmAbs(0x3FFFF));
    // Set before run because run clears no memory; the program's writes then land on these values.
    m[0] = 0x5A;
    putWord(m + 0x300, 0x77777777);
    vm.run(a);
    EXPECT_EQ(word(m + 0x100), 0x11111111u);
    EXPECT_EQ(word(m + 0x108), 0x22222222u);
    EXPECT_EQ(word(m + 0x200), 0x33333333u);
    EXPECT_EQ(word(m + 0x110), 0x100u);
    EXPECT_EQ(m[0x3FFFE], 0xAA);
    EXPECT_EQ(m[0x3FFFF], 0xBB);
    EXPECT_EQ(m[0x40000], 0xCC);
    EXPECT_EQ(m[0x40001], 0xDD);
    EXPECT_EQ(m[0], 0x5A);
    EXPECT_EQ(word(m + 0x300), 0x777777FFu);
    EXPECT_EQ(vm.regs.r[2], 0x22222222u);
    EXPECT_EQ(vm.regs.r[3], 0xBBu);
}

TEST(FilterVmInstructions, ConditionalJumps) {
    struct Case {
        Op op;
        uint32_t flags;
        bool taken;
    } cases[] = {
        {Op::Jz, Z, true},    {Op::Jz, 0, false},   {Op::Jnz, 0, true},   {Op::Jnz, Z, false},
        {Op::Js, S, true},    {Op::Js, C, false},   {Op::Jns, C, true},   {Op::Jns, S, false},
        {Op::Jb, C, true},    {Op::Jb, Z, false},   {Op::Jbe, Z, true},   {Op::Jbe, C, true},
        {Op::Jbe, S, false},  {Op::Ja, S, true},    {Op::Ja, C, false},   {Op::Ja, Z, false},
        {Op::Jae, Z, true},   {Op::Jae, C, false},  {Op::Jmp, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.op) << " flags " << c.flags);
        VmAssembler a;
        a.emit(Op::Push, vmImm(c.flags));  // 0
        a.emit(Op::Popf);                  // 1
        // Not taken falls into r0 = 1 and Ret; taken skips to index 5, sets r0 = 2 and runs off
        // the end. Jbe and Ja depend only on C and Z, Js and Jns only on S, which the mixed-flag
        // rows check.
        a.jumpTo(c.op, 5);                 // 2
        a.emit(Op::Mov, vmReg(0), vmImm(1));
        a.emit(Op::Ret);
        a.emit(Op::Mov, vmReg(0), vmImm(2));  // 5
        Interp vm;
        vm.run(a);
        EXPECT_EQ(vm.regs.r[0], c.taken ? 2u : 1u);
    }
}

// Examples from the table: 3 gives 13 (10 + 3), 12 gives 6 (10 - 4), 300 gives 44 (absolute, 300 -
// 256), and 0xFFFFFFF8 gives 2 (read as -8).
TEST(FilterVmInstructions, JumpTargetsFromCodedImmediates) {
    // The jump sits at instruction 10; each coded immediate maps to an index.
    struct Case {
        uint32_t coded, index;
    } cases[] = {
        {3, 13}, {12, 6}, {20, 22}, {300, 44}, {200, uint32_t(-54)}, {0xFFFFFFF8, 2}, {7, 17}, {8, 2}, {136, uint32_t(10 - 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coded);
        VmAssembler a;
        for (int i = 0; i < 10; i++) a.emit(Op::Print);
        a.jumpRaw(Op::Jmp, c.coded);
        // Same raw value on a non-jump opcode, which must keep its immediate unchanged.
        a.jumpRaw(Op::Inc, c.coded);  // not a jump: the immediate stays
        a.emit(Op::Jmp, vmReg(0));    // not an immediate: nothing to convert
        std::vector<uint8_t> code = assemble(a);
        FilterProgram p;
        FilterVm::prepareProgram(code.data(), uint32_t(code.size()), p);
        // At least 13, because prepareProgram can add instructions: one MOV elsewhere decodes to a
        // count of 2.
        ASSERT_GE(p.instructionCount, 13u);
        EXPECT_EQ(p.instructions[10].opcode, Op::Jmp);
        EXPECT_EQ(p.instructions[10].op1.value, c.index);
        EXPECT_EQ(p.instructions[11].op1.value, c.coded);
        EXPECT_EQ(p.instructions[12].op1.kind, VmOperandKind::Register);
    }
}

TEST(FilterVmControl, TransfersOutsideTheProgramEndIt) {
    // 200 means 54 back from index 0, which becomes a huge unsigned index; 1256 means absolute
    // 1000. Both lie outside the program, so the run ends normally and r0 keeps rerun's zero.
    for (uint32_t coded : {200u, 256u + 1000u}) {  // -54 relative (huge unsigned), absolute 1000
        VmAssembler a;
        a.jumpRaw(Op::Jmp, coded);
        a.emit(Op::Mov, vmReg(0), vmImm(9));
        Interp vm;
        vm.run(a);
        EXPECT_TRUE(vm.ok);
        EXPECT_EQ(vm.regs.r[0], 0u);
    }
}

TEST(FilterVmControl, CallRetPushPop) {
    VmAssembler a;
    // CALL pushes return index 1. At 5, r0 = 5; [r7] gives r4 = 1; POP takes 1 into r5. Then 0x55
    // and 1 are pushed, and RET resumes at 1. Index 2 pops 0x55, r7 is back at the top, and RET at
    // 4 finds the stack empty.
    a.jumpTo(Op::Call, 5);                  // 0
    a.emit(Op::Mov, vmReg(1), vmImm(7));    // 1
    a.emit(Op::Pop, vmReg(2));              // 2: pops the 0x55 pushed below
    a.emit(Op::Mov, vmReg(3), vmReg(7));    // 3
    a.emit(Op::Ret);                        // 4: empty stack ends the run
    a.emit(Op::Mov, vmReg(0), vmImm(5));    // 5
    a.emit(Op::Mov, vmReg(4), vmMem(7));    // 6: the return index on the stack
    a.emit(Op::Pop, vmReg(5));              // 7
    a.emit(Op::Push, vmImm(0x55));          // 8
    a.emit(Op::Push, vmReg(5));             // 9
    a.emit(Op::Ret);                        // 10
    Interp vm;
    vm.run(a);
    EXPECT_TRUE(vm.ok);
    EXPECT_EQ(vm.regs.r[0], 5u);
    EXPECT_EQ(vm.regs.r[1], 7u);
    EXPECT_EQ(vm.regs.r[2], 0x55u);
    EXPECT_EQ(vm.regs.r[3], kVmMemorySize);
    EXPECT_EQ(vm.regs.r[4], 1u);
}

TEST(FilterVmControl, RetToAnOutOfRangeIndexEndsTheRun) {
    VmAssembler a;
    // 0xFFFF lies past the three instructions, so RET ends the run and the MOV never runs.
    a.emit(Op::Push, vmImm(0xFFFF));
    a.emit(Op::Ret);
    a.emit(Op::Mov, vmReg(0), vmImm(1));
    Interp vm;
    vm.run(a);
    EXPECT_TRUE(vm.ok);
    EXPECT_EQ(vm.regs.r[0], 0u);
}

TEST(FilterVmControl, PushaPopaPushfPopf) {
    VmAssembler a;
    for (uint8_t r = 0; r < 7; r++) a.emit(Op::Mov, vmReg(r), vmImm(0x100 + r));
    a.emit(Op::Pusha);
    for (uint8_t r = 0; r < 7; r++) a.emit(Op::Mov, vmReg(r), vmImm(0));
    // Its value is discarded: POPA restores r0 with the rest.
    a.emit(Op::Mov, vmReg(0), vmReg(7));  // r7 after PUSHA
    a.emit(Op::Popa);
    a.emit(Op::Mov, vmReg(6), vmImm(0));
    // 0 - 1 borrows and yields 0xFFFFFFFF, setting C and S.
    a.emit(Op::Cmp, vmReg(6), vmImm(1));  // C and S
    a.emit(Op::Pushf);
    a.emit(Op::Pop, vmReg(6));
    Interp vm;
    vm.run(a);
    uint8_t* m = vm.vm.memory();
    // r0 went to r7 - 4 (since overwritten by PUSHF), r1 to r7 - 8, and r7
    // (as it was) to r7 - 32.
    EXPECT_EQ(word(m + 0x3FFF8), 0x101u);
    EXPECT_EQ(word(m + 0x3FFE4), 0x106u);
    EXPECT_EQ(word(m + 0x3FFE0), kVmMemorySize);
    for (uint8_t r = 0; r < 6; r++) EXPECT_EQ(vm.regs.r[r], 0x100u + r);
    EXPECT_EQ(vm.regs.r[7], kVmMemorySize);
    EXPECT_EQ(vm.regs.r[6], C | S);
}

TEST(FilterVmControl, ImmediateDestinationPersistsAcrossRuns) {
    VmAssembler a;
    a.emit(Op::Mov, vmReg(0), vmImm(100));
    // XCHG writes the old r0 (100) into the decoded instruction's immediate. Because rerun keeps
    // the program, the second run swaps r0 with 100 and ends with 100.
    a.emit(Op::Xchg, vmReg(0), vmImm(5));  // r0 = the immediate, which keeps the old r0
    Interp vm;
    vm.run(a);
    EXPECT_EQ(vm.regs.r[0], 5u);
    vm.rerun();
    EXPECT_EQ(vm.regs.r[0], 100u);
}

TEST(FilterVmRun, BlockTransformedInPlace) {
    // for (r0 = 0; r0 != r4; r0++) block[r0] ^= 0x20
    VmAssembler a;
    a.emit(Op::Mov, vmReg(0), vmImm(0));                    // 0
    a.emit(Op::Cmp, vmReg(0), vmReg(4));                    // 1
    // Index 6 is past the last instruction, so the jump ends the run. The output defaults to the
    // block at address 0 with its length, and the XOR with 0x20 flips the letters' case.
    a.jumpTo(Op::Jz, 6);                                    // 2
    a.emitByte(Op::Xor, vmMem(0), vmImm(0x20));             // 3
    a.emit(Op::Inc, vmReg(0));                              // 4
    a.jumpTo(Op::Jmp, 1);                                   // 5
    VmRun run;
    run.prepare(assemble(a));
    EXPECT_EQ(run.run({'a', 'b', 'C'}), (std::vector<uint8_t>{'A', 'B', 'c'}));
    EXPECT_TRUE(run.ok);
}

TEST(FilterVmRun, OutputPlacedElsewhereAndStaticData) {
    // Copies the static data after the block and names it as the output.
    const uint8_t data[] = {9, 8, 7};
    VmAssembler a;
    a.staticData(data, 3);
    // r3 is 0x3C000, the global area; 64 bytes past it is where the static data sits. A word read
    // there gets 9, 8, 7 and one more byte, and only 3 bytes are output.
    a.emit(Op::Mov, vmReg(1), vmMem(3, 0x40));  // global area + 64: static data
    a.emit(Op::Mov, vmAbs(0x1000), vmReg(1));
    a.emit(Op::Mov, vmAbs(kVmOutputPositionAddress), vmImm(0x1000));
    a.emit(Op::Mov, vmAbs(kVmOutputSizeAddress), vmImm(3));
    VmRun run;
    run.prepare(assemble(a));
    EXPECT_EQ(run.holder.staticData.size(), 3u);
    EXPECT_EQ(run.run({1, 2}), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(run.pending.outputPosition, 0x1000u);
}

TEST(FilterVmRun, OutputReachingTheTopIsEmpty) {
    struct Case {
        uint32_t position, size, expectSize;
    } cases[] = {{0x30000, 0x10000, 0}, {0x30000, 0xFFFF, 0xFFFF}, {0x7FFFF, 1, 0}, {0x40010, 2, 2}};
    for (const Case& c : cases) {
        VmAssembler a;
        a.emit(Op::Mov, vmAbs(kVmOutputPositionAddress), vmImm(c.position));
        a.emit(Op::Mov, vmAbs(kVmOutputSizeAddress), vmImm(c.size));
        VmRun run;
        run.prepare(assemble(a));
        run.run({1});
        EXPECT_EQ(run.pending.outputSize, c.expectSize) << std::hex << c.position;
        EXPECT_LT(run.pending.outputPosition + run.pending.outputSize, kVmMemorySize);
    }
}

TEST(FilterVmRun, BudgetExhaustionDisablesTheProgram) {
    VmAssembler a;
    a.emit(Op::Mov, vmAbs(0), vmImm(0x41414141));
    // Jumps to itself forever, so only the operation budget stops the run.
    a.jumpTo(Op::Jmp, 1);  // forever
    VmRun run;
    run.prepare(assemble(a));
    std::vector<uint8_t> out = run.run({1, 2, 3, 4});
    EXPECT_FALSE(run.ok);
    // ok is false, yet the output is still the block at address 0, which the MOV filled with 0x41.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x41, 0x41, 0x41, 0x41}));  // output still read from memory
    // The first instruction of the shared program becomes RET, so every later run passes its block
    // through unchanged.
    EXPECT_EQ(run.holder.instructions[0].opcode, Op::Ret);
    // The shared program now passes the next block through unchanged.
    EXPECT_EQ(run.run({5, 6}), (std::vector<uint8_t>{5, 6}));
    EXPECT_TRUE(run.ok);
}

TEST(FilterVmPrepare, BadCheckByteGivesPassThrough) {
    VmAssembler a;
    a.emit(Op::Mov, vmAbs(0), vmImm(0));
    std::vector<uint8_t> code = assemble(a);
    // code[0] is the XOR of all later bytes. Flipping one bit breaks the check, and the program
    // decodes to a single instruction that passes the block through.
    code[0] ^= 1;
    VmRun run;
    run.prepare(code);
    EXPECT_EQ(run.holder.instructionCount, 1u);
    EXPECT_EQ(run.run({7, 7, 7}), (std::vector<uint8_t>{7, 7, 7}));
}

TEST(FilterVmPrepare, StandardBytecodesAreRecognised) {
    for (int kind = 1; kind <= kStandardFilterCount; kind++) {
        SCOPED_TRACE(kind);
        GrowArray<uint8_t> code;
        ASSERT_TRUE(standardFilterBytecode(StandardFilter(kind), code));
        const StandardFilterSignature& sig = kStandardFilterSignatures[kind - 1];
        EXPECT_EQ(code.size(), sig.length);
        // Each generated bytecode matches its signature and decodes to two instructions: Standard
        // carrying the kind, then RET.
        EXPECT_EQ(recogniseStandardFilter(code.data(), uint32_t(code.size())), StandardFilter(kind));
        FilterProgram p;
        FilterVm::prepareProgram(code.data(), uint32_t(code.size()), p);
        ASSERT_EQ(p.instructionCount, 2u);
        EXPECT_EQ(p.instructions[0].opcode, Op::Standard);
        EXPECT_EQ(p.instructions[0].op1.value, uint32_t(kind));
        EXPECT_EQ(p.instructions[1].opcode, Op::Ret);
        // With one bit changed it is an ordinary program again (check byte fixed up).
        code[code.size() - 1] ^= 0x40;
        // The same bit is flipped in the last byte and the check byte, so the XOR check still
        // holds while the signature no longer matches.
        code[0] ^= 0x40;
        EXPECT_EQ(recogniseStandardFilter(code.data(), uint32_t(code.size())), StandardFilter::None);
    }
}

TEST(FilterVmPrepare, StandardProgramRunsThroughTheVm) {
    GrowArray<uint8_t> code;
    ASSERT_TRUE(standardFilterBytecode(StandardFilter::Delta, code));
    VmRun run;
    run.prepare(std::vector<uint8_t>(code.data(), code.data() + code.size()));
    // r0 starts at 2; the output is compared byte for byte with the expected filtered block.
    EXPECT_EQ(run.run({1, 2, 3, 4}, {2}), (std::vector<uint8_t>{0xFF, 0xFD, 0xFD, 0xF9}));
}

TEST(FilterVmPrepare, LongBytecodeParsesOnlyTheHeldBytes) {
    // Two bytecodes that differ only after byte 32768 decode alike; the bytes
    // beyond the held part read as zeros.
    std::vector<uint8_t> one(40000, 0), two(40000, 0);
    // Byte 1 is set and every other byte stays zero; byte 0 becomes the check byte below.
    one[1] = two[1] = 0x2E;  // RET... then zeros
    two[39000] = 0xFF;
    for (auto* c : {&one, &two}) {
        // The check is taken over all 40000 bytes, so one's and two's check bytes differ even
        // though both decode alike.
        uint8_t check = 0;
        for (size_t i = 1; i < c->size(); i++) check ^= (*c)[i];
        (*c)[0] = check;
    }
    FilterProgram p1, p2;
    FilterVm::prepareProgram(one.data(), uint32_t(one.size()), p1);
    FilterVm::prepareProgram(two.data(), uint32_t(two.size()), p2);
    ASSERT_EQ(p1.instructionCount, p2.instructionCount);
    // The held zero bytes decode to many instructions, well over 1000.
    EXPECT_GT(p1.instructionCount, 1000u);
    // Field by field: the structures' padding bytes hold whatever was there.
    auto same = [](const FilterOperand& a, const FilterOperand& b) {
        return a.kind == b.kind && a.reg == b.reg && a.value == b.value && a.base == b.base;
    };
    for (uint32_t i = 0; i < p1.instructionCount; i++) {
        const FilterInstruction &a = p1.instructions[i], &b = p2.instructions[i];
        ASSERT_TRUE(a.opcode == b.opcode && a.byteMode == b.byteMode && same(a.op1, b.op1) && same(a.op2, b.op2))
            << "instruction " << i;
    }
}

TEST(FilterVmPrepare, LastInstructionMayNeedBitsBeyondTheEnd) {
    // "MOV r0, #0x12345678" cut after its first byte: the rest reads as zeros.
    VmAssembler a;
    a.emit(Op::Mov, vmReg(0), vmImm(0x12345678));
    std::vector<uint8_t> code = assemble(a);
    // Only the check byte and two code bytes are kept, and the check byte is set to their XOR so
    // it still matches.
    code.resize(3);
    code[0] = code[1] ^ code[2];
    FilterProgram p;
    FilterVm::prepareProgram(code.data(), 3, p);
    // The missing bits read as zeros, giving a MOV with an immediate plus one added instruction.
    ASSERT_EQ(p.instructionCount, 2u);
    EXPECT_EQ(p.instructions[0].opcode, Op::Mov);
    EXPECT_EQ(p.instructions[0].op2.kind, VmOperandKind::Immediate);
}

}  // namespace
