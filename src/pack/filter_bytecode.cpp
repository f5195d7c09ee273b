// Construction of standard filter bytecodes.
//
// For a fixed length, CRC-32 is affine over GF(2): crc(m ^ d) = crc(m) ^
// crc(d) ^ crc(0). The check byte is the XOR of the other bytes, so it too is
// linear in any bytes we leave free. With 32 free bits x the CRC of the
// message is crc(base) ^ M x, and M's columns are the CRC changes caused by
// flipping each free bit alone. Solving M x = target ^ crc(base) by Gaussian
// elimination gives the free bytes; if M happens to be singular for one
// choice of free bytes, the next position is tried.
#include "pack/filter_bytecode.h"

#include <cstring>

#include "core/crc32.h"
#include "pack/vm_assembler.h"

namespace {

void setFree(GrowArray<uint8_t>& code, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) code[at + i] = static_cast<uint8_t>(value >> (8 * i));
    uint8_t check = 0;
    for (size_t i = 1; i < code.size(); i++) check ^= code[i];
    code[0] = check;
}

uint32_t crcWith(GrowArray<uint8_t>& code, uint32_t at, uint32_t value) {
    setFree(code, at, value);
    return crc32Of(code.data(), code.size());
}

// Solves for the 32 free bits; false when the system is singular.
bool solve(GrowArray<uint8_t>& code, uint32_t at, uint32_t target) {
    uint32_t base = crcWith(code, at, 0);
    uint32_t column[32];
    for (int j = 0; j < 32; j++) column[j] = crcWith(code, at, 1u << j) ^ base;
    // Rows of the augmented system: row i holds bit i of every column, and
    // the right-hand side in bit 32.
    uint64_t row[32];
    uint32_t rhs = target ^ base;
    for (int i = 0; i < 32; i++) {
        uint64_t r = 0;
        for (int j = 0; j < 32; j++) r |= uint64_t((column[j] >> i) & 1) << j;
        row[i] = r | (uint64_t((rhs >> i) & 1) << 32);
    }
    for (int col = 0; col < 32; col++) {
        int pivot = -1;
        for (int i = col; i < 32; i++)
            if ((row[i] >> col) & 1) {
                pivot = i;
                break;
            }
        if (pivot < 0) return false;
        std::swap(row[col], row[pivot]);
        for (int i = 0; i < 32; i++)
            if (i != col && ((row[i] >> col) & 1)) row[i] ^= row[col];
    }
    uint32_t x = 0;
    for (int i = 0; i < 32; i++) x |= uint32_t((row[i] >> 32) & 1) << i;
    return crcWith(code, at, x) == target;
}

}  // namespace

bool standardFilterBytecode(StandardFilter kind, GrowArray<uint8_t>& bytecode) {
    int index = static_cast<int>(kind) - 1;
    if (index < 0 || index >= kStandardFilterCount) return false;
    const StandardFilterSignature& sig = kStandardFilterSignatures[index];

    // Body: no static data and an immediate RET; the rest is never executed.
    VmAssembler body;
    body.emit(VmOpcode::Ret);
    GrowArray<uint8_t> start;
    body.finish(start);

    bytecode.clear();
    bytecode.resize(sig.length);
    std::memset(bytecode.data(), 0, sig.length);
    std::memcpy(bytecode.data(), start.data(), start.size());
    for (uint32_t at = sig.length - 4; at >= start.size(); at--)
        if (solve(bytecode, at, sig.crc)) return true;
    return false;  // not reached for the known lengths; tests prove every kind
}
