#pragma once
// The writer's x86-64 code program run natively. The program is recognised
// like the standard ones, by its length and CRC-32; unlike them it is a real
// program, kept decoded beside the native path, because the native loop only
// covers the runs whose result it can prove equal to the interpreter's.
#include <cstdint>

struct X64CodeSignature {
    uint32_t length;
    uint32_t crc;
};
extern const X64CodeSignature kX64CodeSignature;

bool recogniseX64CodeProgram(const uint8_t* bytecode, uint32_t size);

// Runs the program on VM memory set up for a run (block at 0, global and
// static data at 0x3C000) with the run's registers r0..r7. Returns false,
// having changed nothing, when the registers or the table in memory take the
// run outside what the native loop covers; the VM must then interpret it.
bool runX64CodeNative(uint8_t* memory, const uint32_t* registers);
