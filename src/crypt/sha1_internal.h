#pragma once
// The compression function with the processor's SHA instructions, used by
// sha1.cpp after the run-time check.
#include <cstdint>

bool sha1CpuHasInstructions();
// writeBack: the block to leave W[64..79] in (least significant byte first),
// or nullptr.
void sha1TransformHardware(uint32_t state[5], const uint8_t* block, uint8_t* writeBack);
