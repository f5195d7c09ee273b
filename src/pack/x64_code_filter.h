#pragma once
// The writer's own filter for x86-64 code. Besides call/jmp rel32 operands
// (as the standard x86 filter), x86-64 code reaches its data through
// RIP-relative displacements: ModRM mod=00 rm=101 after a common opcode byte.
// Both kinds of 32-bit field become position + value, so references to the
// same target repeat as the same bytes. The reader undoes it with a VM program
// (bytecode built here), since no standard filter knows these operands.
//
// The scan is plain byte matching, not decoding: at each position an opcode
// byte from a table (E8/E9, or one that takes a ModRM) followed, for the
// latter, by a ModRM byte with mod=00 rm=101 marks a field; the scan resumes
// after the field. Encoder and program run the same scan on bytes whose
// opcode and ModRM bytes the transform never changes, so they agree.
#include <cstdint>

#include "core/grow_array.h"
#include "unpack/standard_filters.h"

// A filter kind past the standard ones: its records carry our bytecode.
constexpr StandardFilter kX64CodeFilter = static_cast<StandardFilter>(kStandardFilterCount + 1);
constexpr int kWriterFilterKinds = kStandardFilterCount + 1;

// Writes the encoded block (size bytes) for a block at entry offset position.
void x64CodeEncode(const uint8_t* data, uint32_t size, uint32_t position, uint8_t* out);

// The program that decodes it in the reader's VM (r4 = size, r6 = position).
void x64CodeFilterBytecode(GrowArray<uint8_t>& bytecode);

class FilterVm;
struct FilterProgram;

// Runs the program on vm as a reader would, for a block at entry offset
// position, and compares its output with the original. holder is the
// prepared program (prepared here when it has no instructions yet).
bool x64CodeVerify(FilterVm& vm, FilterProgram& holder, const uint8_t* encoded, const uint8_t* original,
                   uint32_t size, uint32_t position);
