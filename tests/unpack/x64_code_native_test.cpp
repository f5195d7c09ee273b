// The reader runs the writer's x86-64 code program natively. These runs go
// through the native path and through the interpreter on two VMs with the
// same stale memory, and every byte of the memory must agree afterwards, on
// the runs the native loop covers and on those it hands back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/crc32.h"
#include "pack/filter_data.h"
#include "pack/x64_code_filter.h"
#include "unpack/filter_vm.h"
#include "unpack/x64_code_native.h"

namespace {

using namespace filter_data;

// Builds the writer's bytecode into a growable array and copies it into a plain byte vector, so
// each test gets its own copy that it can change.
Bytes writerProgram() {
    GrowArray<uint8_t> code;
    x64CodeFilterBytecode(code);
    return Bytes(code.data(), code.data() + code.size());
}

// The signature's length and CRC must both match the writer's program. Only the default call to
// prepareProgram turns on the native flag; passing false keeps the interpreter.
TEST(X64CodeNative, RecognisesTheWritersProgramOnly) {
    Bytes code = writerProgram();
    const uint32_t size = uint32_t(code.size());
    EXPECT_EQ(size, kX64CodeSignature.length);
    EXPECT_EQ(crc32Of(code.data(), size), kX64CodeSignature.crc);
    FilterProgram native, interpreted;
    FilterVm::prepareProgram(code.data(), size, native);
    FilterVm::prepareProgram(code.data(), size, interpreted, false);
    EXPECT_TRUE(native.x64CodeNative);
    EXPECT_FALSE(interpreted.x64CodeNative);
    // The same instructions either way: the interpreter stands behind the native loop.
    EXPECT_EQ(native.instructionCount, interpreted.instructionCount);
    // Two bytes are flipped, so the length still matches but the bytes differ; the changed program
    // must not be taken as the native one.
    code[40] ^= 1;
    code[0] ^= 1;  // the check byte still holds
    FilterProgram changed;
    FilterVm::prepareProgram(code.data(), size, changed);
    EXPECT_FALSE(changed.x64CodeNative);
}

// Each case gives a starting block and the registers the filter reads. r0, r4 and r6 go into
// initialRegisters slots 0, 4 and 6. `native` says whether runX64CodeNative should accept the run
// or hand it back.
struct Case {
    const char* name;
    Bytes block;
    uint32_t r0, r4, r6;  // r4 0 means the block's length
    Bytes extraGlobal;    // record bytes after the fixed 0x40, where the table lies
    bool native;          // whether the native loop takes the run
};

// Returns a 256-byte table filled with `fill`, with the listed entries overwritten. When an index
// is listed twice, the later pair wins.
Bytes tableWith(uint8_t fill, std::initializer_list<std::pair<uint8_t, uint8_t>> set) {
    Bytes t(256, fill);
    for (auto [at, v] : set) t[at] = v;
    return t;
}

// Sets up memory as executeProgram does and runs the native loop alone.
bool nativeAlone(Bytes& memory, const Case& c, const FilterProgram& pending, const FilterProgram& holder) {
    // An empty block skips the copy, so memcpy never gets the data pointer of an empty vector.
    if (!c.block.empty()) std::memcpy(memory.data(), c.block.data(), c.block.size());
    // The global record is copied first and capped at kVmGlobalSize. The static data goes right
    // after it, capped at whatever room is left, so the two together never pass the global area.
    size_t global = std::min<size_t>(pending.globalData.size(), kVmGlobalSize);
    std::memcpy(&memory[kVmGlobalAddress], pending.globalData.data(), global);
    size_t statics = std::min<size_t>(holder.staticData.size(), kVmGlobalSize - global);
    std::memcpy(&memory[kVmGlobalAddress + global], holder.staticData.data(), statics);
    uint32_t regs[8];
    // The 28 bytes are the seven initial registers; register 7 is set to the memory size, as in
    // the VM.
    std::memcpy(regs, pending.initialRegisters, 28);
    regs[7] = kVmMemorySize;
    return runX64CodeNative(memory.data(), regs);
}

TEST(X64CodeNative, GivesTheInterpretersBytes) {
    Bytes code = fakeCode64(0x9000, 5);
    Bytes encoded(code.size());
    x64CodeEncode(code.data(), uint32_t(code.size()), 0x12345, encoded.data());
    Bytes marks = fakeCode64(3000, 6);
    for (size_t i = 0; i < marks.size(); i += 37) marks[i] = 0xF1;
    // Ends one byte below kVmGlobalAddress, the largest block that still stays out of the global
    // area.
    Bytes largest = fakeCode64(kVmGlobalAddress - 1, 7);
    // Fills the record from the end of its fixed part up to 0x2000, so the table area reads as all
    // sevens.
    const Bytes allSevens(0x2000 - kVmFixedGlobalSize, 7);
    const Case cases[] = {
        {"encoded code", encoded, 0, 0, 0x12345, {}, true},
        {"file offset wraps", code, 0, 0, 0xFFFFF000, {}, true},
        {"file offset below 4", code, 0, 0, 2, {}, true},
        {"end-mark bytes in the data", marks, 0, 0, 0, {}, true},
        {"empty block", {}, 0, 0, 0, {}, true},
        {"call cut by the end", {0x90, 0xE8, 1, 2, 3}, 0, 0, 7, {}, true},
        {"call ending at the end", {0x90, 0xE8, 1, 2, 3, 4}, 0, 0, 7, {}, true},
        {"opcode ending the block", {0x90, 0x48, 0x8B}, 0, 0, 7, {}, true},
        {"displacement ending at the end", {0x48, 0x8B, 0x05, 1, 2, 3, 4}, 0, 0, 9, {}, true},
        {"largest block below the global area", largest, 0, 0, 0x400, {}, true},
        {"scan from inside the block", code, 1001, 0, 0x4000, {}, true},
        {"r4 shorter than the block", code, 0, 0x333, 0x4000, {}, true},
        {"table of sevens from global bytes", code, 0, 0, 0, allSevens, true},
        {"table ends a field at the end byte", code, 0, 0, 0, tableWith(1, {{0x90, 0}, {0x41, 2}}), true},
        {"block reaching the global area", Bytes(kVmGlobalAddress, 0xE8), 0, 0, 0, {}, false},
        {"r4 past the memory", code, 0, kVmMemorySize + 0x20, 0, {}, false},
        {"scan starting past r4", code, 0x9001, 0, 0, {}, false},
        {"end byte plain in the table", code, 0, 0, 0, tableWith(0, {{0xE8, 1}, {0x55, 3}}), false},
        {"end byte a ModRM opcode", code, 0, 0, 0, tableWith(0, {{0xF1, 2}, {0x55, 3}}), false},
        {"r4 past 2^31: the budget runs out", code, 0, 0x80000000u, 0, {}, false},
    };
    Bytes program = writerProgram();
    const uint32_t programSize = uint32_t(program.size());
    // Both VMs start from the same pseudo-random stale memory. Bytes the filter must not touch
    // then have to survive unchanged to compare equal. The shift keeps the generator's higher
    // bits.
    Bytes noise(kVmMemorySize);
    uint32_t seed = 99;
    for (uint8_t& b : noise) b = uint8_t(rng(seed) >> 13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterProgram holder[2];
        FilterVm vm[2];
        FilterProgram pending[2];
        const uint32_t length = uint32_t(c.block.size());
        for (int k = 0; k < 2; k++) {
            // k 0 may be marked native and k 1 is forced onto the interpreter; nothing else
            // differs between the two setups.
            FilterVm::prepareProgram(program.data(), programSize, holder[k], k == 0);
            vm[k].allocate();
            vm[k].writeMemory(0, noise.data(), kVmMemorySize);
            FilterProgram& p = pending[k];
            p.shareInstructions(holder[k]);
            p.staticData.append(holder[k].staticData.data(), holder[k].staticData.size());
            // r3 points at the global area. r4 defaults to the block length when the case leaves
            // it 0, e.g. code gives 0x9000.
            uint32_t init[7] = {c.r0, 0x11, 0x22, kVmGlobalAddress, c.r4 ? c.r4 : length, 0x55, c.r6};
            std::memcpy(p.initialRegisters, init, sizeof init);
            p.globalData.resize(kVmFixedGlobalSize);
            std::memset(p.globalData.data(), 0, kVmFixedGlobalSize);
            // The record starts with the same seven register values, and the block length is also
            // stored at kGlobalBlockLength.
            std::memcpy(p.globalData.data(), init, sizeof init);
            std::memcpy(p.globalData.data() + kGlobalBlockLength, &length, 4);
            if (!c.extraGlobal.empty()) p.globalData.append(c.extraGlobal.data(), c.extraGlobal.size());
        }
        Bytes alone(noise);
        // The spare bytes are added so this buffer is as large as the span compared against the
        // VM's memory.
        alone.resize(kVmMemorySize + kVmSpareBytes);
        EXPECT_EQ(nativeAlone(alone, c, pending[0], holder[0]), c.native);
        // Twice: a run that used up the budget disables the program for the next.
        for (int run = 0; run < 2; run++) {
            bool ok[2];
            for (int k = 0; k < 2; k++) {
                // The block is written again before each run, because the previous run filtered it
                // in place.
                if (length) vm[k].writeMemory(0, c.block.data(), length);
                ok[k] = vm[k].executeProgram(pending[k]);
            }
            EXPECT_EQ(ok[0], ok[1]) << run;
            EXPECT_EQ(pending[0].outputPosition, pending[1].outputPosition) << run;
            EXPECT_EQ(pending[0].outputSize, pending[1].outputSize) << run;
            // The spare bytes past the memory are compared too, so a write that spills past the
            // end shows up.
            EXPECT_EQ(std::memcmp(vm[0].memory(), vm[1].memory(), kVmMemorySize + kVmSpareBytes), 0) << run;
            // The standalone result is checked only on the first run of a native case. After that
            // run, the budget note above says a run may disable the program.
            if (run == 0 && c.native) {
                EXPECT_EQ(std::memcmp(alone.data(), vm[0].memory(), alone.size()), 0);
            }
        }
    }
}

// The writer's blocks come back whole through the native path.
TEST(X64CodeNative, InvertsTheEncoder) {
    const Bytes code = fakeCode64(0x20000, 3);
    FilterVm vm;
    FilterProgram holder;
    // These positions start at zero, just below 2^31 and two below 2^32, so the file offset wraps
    // within the block.
    for (uint32_t position : {0u, 0x7FFFFFF0u, 0xFFFFFFFEu}) {
        Bytes encoded(code.size());
        x64CodeEncode(code.data(), uint32_t(code.size()), position, encoded.data());
        EXPECT_TRUE(x64CodeVerify(vm, holder, encoded.data(), code.data(), uint32_t(code.size()), position));
    }
    // The shared holder must still carry the native flag after all three verifications.
    EXPECT_TRUE(holder.x64CodeNative);
}

}  // namespace
