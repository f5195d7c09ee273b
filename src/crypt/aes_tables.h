#pragma once
// AES lookup tables, derived from arithmetic in GF(2^8) with the reduction
// polynomial 0x11B. They are computed on first use rather than stored: the
// installer module's size is counted and the tables take nearly 9 KB. Round words are little-endian columns: byte
// r of a column (row r of the state) is bits 8r..8r+7.
#include <cstdint>

struct AesTables {
    uint8_t sbox[256];
    uint8_t inverseSbox[256];
    uint8_t roundConstant[10];
    // enc[r][x]: row-r byte x through SubBytes and MixColumns (2, 3, 1, 1).
    uint32_t enc[4][256];
    // dec[r][x]: row-r byte x through InvSubBytes and InvMixColumns (0E, 09, 0D, 0B).
    uint32_t dec[4][256];
};

// Built on the first call. The installer's one thread and the archiver's
// guarded statics make that first call safe.
const AesTables& aesTables();
