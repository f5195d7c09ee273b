#pragma once
// Bytecodes the writer puts into filter records for the standard filters.
// A reader recognises a standard program by its exact length and CRC-32, so
// each bytecode here is built to have those: a valid check byte, a body that
// returns at once (a reader that interprets it passes blocks through), and
// four free bytes solved so that the CRC-32 comes out right.
#include <cstdint>

#include "core/grow_array.h"
#include "unpack/standard_filters.h"

// Fills `bytecode` with the program of `kind` (1..7). Returns false only for
// an unknown kind.
bool standardFilterBytecode(StandardFilter kind, GrowArray<uint8_t>& bytecode);
