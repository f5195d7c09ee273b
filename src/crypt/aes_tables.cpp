/*
 * Builds every AES table once from GF(2^8) arithmetic. Power and logarithm tables of 3 give each
 * byte's inverse, and the affine step turns each inverse into the S-box. Multiples of the S-box
 * entries then fill the per-row round tables.
 */
#include "crypt/aes_tables.h"

namespace {

// Multiplies by 2, reducing by 0x1B when the top bit falls off: 0x80 gives 0x1B.
uint8_t times2(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

uint8_t multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b) {
        if (b & 1) product ^= a;
        a = times2(a);
        b >>= 1;
    }
    return product;
}

// n of zero is handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t rotl(uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }

uint32_t column(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

AesTables buildAesTables() {
    AesTables t{};
    // Powers and logarithms of the generator 3 give the inverses.
    uint8_t power[256] = {}, logarithm[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; i++) {
        power[i] = x;
        logarithm[x] = uint8_t(i);
        x = uint8_t(x ^ times2(x));
    }
    for (int i = 0; i < 256; i++) {
        // Zero has no logarithm and maps to 0; any other byte's inverse is 3 to the power 255
        // minus its logarithm.
        uint8_t inverse = i == 0 ? 0 : power[(255 - logarithm[i]) % 255];
        uint8_t s = inverse;
        for (int k = 1; k <= 4; k++) s ^= uint8_t((inverse << k) | (inverse >> (8 - k)));
        s ^= 0x63;
        t.sbox[i] = s;
        t.inverseSbox[s] = uint8_t(i);
    }
    // Doubling from 1 gives 1, 2, 4 up to 0x80, then 0x1B and 0x36.
    uint8_t rc = 1;
    for (int i = 0; i < 10; i++) {
        t.roundConstant[i] = rc;
        rc = times2(rc);
    }
    for (int i = 0; i < 256; i++) {
        uint8_t s = t.sbox[i], v = t.inverseSbox[i];
        uint32_t e = column(multiply(s, 2), s, s, multiply(s, 3));
        uint32_t d = column(multiply(v, 0x0E), multiply(v, 0x09), multiply(v, 0x0D), multiply(v, 0x0B));
        for (int r = 0; r < 4; r++) {
            t.enc[r][i] = rotl(e, 8 * r);
            t.dec[r][i] = rotl(d, 8 * r);
        }
    }
    return t;
}

}  // namespace

const AesTables& aesTables() {
    static const AesTables tables = buildAesTables();
    return tables;
}
