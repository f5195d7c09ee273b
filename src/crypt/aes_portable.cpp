// Table-driven AES-128: four 1 KiB tables per direction, one lookup per state
// byte and round. Used where the processor has no AES instructions.
#include <cstring>

#include "crypt/aes_internal.h"
#include "crypt/aes_tables.h"

namespace {

// Byte 0 becomes the low bits: bytes 01 02 03 04 give 0x04030201, the column layout the tables
// use.
inline uint32_t load32le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store32le(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Each byte goes through the S-box where it stands, so byte positions are kept.
inline uint32_t subWord(uint32_t w) {
    const uint8_t* s = aesTables().sbox;
    return uint32_t(s[w & 0xFF]) | uint32_t(s[(w >> 8) & 0xFF]) << 8 | uint32_t(s[(w >> 16) & 0xFF]) << 16 |
           uint32_t(s[w >> 24]) << 24;
}

// InvMixColumns of one column: dec[] includes InvSubBytes, so undo it first.
inline uint32_t inverseMixColumn(uint32_t w) {
    const auto& t = aesTables();
    return t.dec[0][t.sbox[w & 0xFF]] ^ t.dec[1][t.sbox[(w >> 8) & 0xFF]] ^ t.dec[2][t.sbox[(w >> 16) & 0xFF]] ^
           t.dec[3][t.sbox[w >> 24]];
}

// Row r of a column word, e.g. byteOf(0x04030201, 2) is 0x03.
inline uint8_t byteOf(uint32_t w, int r) { return uint8_t(w >> (8 * r)); }

}  // namespace

// Forty-four words make eleven 16-byte round keys. Each word is the word four back XORed with the
// previous one, and every fourth word first goes through rotation, the S-box and a round constant.
void aesExpandKey(const uint8_t key[16], AesKeySchedule& schedule) {
    uint32_t w[44];
    for (int i = 0; i < 4; i++) w[i] = load32le(key + 4 * i);
    for (int i = 4; i < 44; i++) {
        uint32_t temp = w[i - 1];
        if (i % 4 == 0) {
            // Shifting right by 8 in this layout moves byte 1 into byte 0, the byte rotation of
            // the key schedule; i = 4 takes roundConstant[0] and i = 40 takes roundConstant[9].
            temp = subWord((temp >> 8) | (temp << 24)) ^ aesTables().roundConstant[i / 4 - 1];
        }
        w[i] = w[i - 4] ^ temp;
    }
    // Word i lands in round key i / 4 at column i % 4, so w[43] fills bytes 12..15 of
    // roundKey[10].
    for (int i = 0; i < 44; i++) store32le(schedule.roundKey[i / 4] + 4 * (i % 4), w[i]);
}

// Keys 0 and 10 stay as they are because the first and last decryption steps have no
// InvMixColumns. Each call transforms rounds 1..9 again, so a schedule goes through it once.
void aesToDecryptionSchedule(AesKeySchedule& schedule) {
    for (int round = 1; round < 10; round++)
        for (int c = 0; c < 4; c++) {
            uint8_t* p = schedule.roundKey[round] + 4 * c;
            store32le(p, inverseMixColumn(load32le(p)));
        }
}

void aesDecryptCbcTable(const AesKeySchedule& schedule, uint8_t vector[16], const uint8_t* input, uint8_t* output,
                        size_t blocks) {
    const auto& T = aesTables().dec;
    const uint8_t* inv = aesTables().inverseSbox;
    // The schedule is read into words once per call, not once per block.
    uint32_t k[11][4];
    for (int r = 0; r < 11; r++)
        for (int c = 0; c < 4; c++) k[r][c] = load32le(schedule.roundKey[r] + 4 * c);
    uint32_t v0 = load32le(vector), v1 = load32le(vector + 4), v2 = load32le(vector + 8), v3 = load32le(vector + 12);

    for (; blocks; blocks--, input += 16, output += 16) {
        // Read the whole ciphertext block before writing: in place is allowed.
        uint32_t c0 = load32le(input), c1 = load32le(input + 4), c2 = load32le(input + 8), c3 = load32le(input + 12);
        // Decryption starts with round key 10, the last key encryption adds.
        uint32_t s0 = c0 ^ k[10][0], s1 = c1 ^ k[10][1], s2 = c2 ^ k[10][2], s3 = c3 ^ k[10][3];
        for (int r = 9; r >= 1; r--) {
            // InvShiftRows: row r of column j comes from column j - r.
            uint32_t t0 = T[0][byteOf(s0, 0)] ^ T[1][byteOf(s3, 1)] ^ T[2][byteOf(s2, 2)] ^ T[3][byteOf(s1, 3)] ^ k[r][0];
            uint32_t t1 = T[0][byteOf(s1, 0)] ^ T[1][byteOf(s0, 1)] ^ T[2][byteOf(s3, 2)] ^ T[3][byteOf(s2, 3)] ^ k[r][1];
            uint32_t t2 = T[0][byteOf(s2, 0)] ^ T[1][byteOf(s1, 1)] ^ T[2][byteOf(s0, 2)] ^ T[3][byteOf(s3, 3)] ^ k[r][2];
            uint32_t t3 = T[0][byteOf(s3, 0)] ^ T[1][byteOf(s2, 1)] ^ T[2][byteOf(s1, 2)] ^ T[3][byteOf(s0, 3)] ^ k[r][3];
            s0 = t0, s1 = t1, s2 = t2, s3 = t3;
        }
        // The final round has no InvMixColumns, so it uses the plain inverse S-box with the same
        // InvShiftRows choice of source columns.
        auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
            return (uint32_t(inv[byteOf(a, 0)]) | uint32_t(inv[byteOf(b, 1)]) << 8 | uint32_t(inv[byteOf(c, 2)]) << 16 |
                    uint32_t(inv[byteOf(d, 3)]) << 24) ^ key;
        };
        // CBC: the decrypted block is XORed with the previous ciphertext block, or with the vector
        // for the first block.
        uint32_t p0 = last(s0, s3, s2, s1, k[0][0]) ^ v0;
        uint32_t p1 = last(s1, s0, s3, s2, k[0][1]) ^ v1;
        uint32_t p2 = last(s2, s1, s0, s3, k[0][2]) ^ v2;
        uint32_t p3 = last(s3, s2, s1, s0, k[0][3]) ^ v3;
        // The saved ciphertext words, not the input bytes, carry the chain, so it survives output
        // overwriting input.
        v0 = c0, v1 = c1, v2 = c2, v3 = c3;
        store32le(output, p0);
        store32le(output + 4, p1);
        store32le(output + 8, p2);
        store32le(output + 12, p3);
    }
    // The vector is left holding the last ciphertext block so the next call continues the chain;
    // with zero blocks it is written back unchanged.
    store32le(vector, v0);
    store32le(vector + 4, v1);
    store32le(vector + 8, v2);
    store32le(vector + 12, v3);
}

void aesEncryptCbcTable(const AesKeySchedule& schedule, uint8_t vector[16], const uint8_t* input, uint8_t* output,
                        size_t blocks) {
    const auto& T = aesTables().enc;
    const uint8_t* sb = aesTables().sbox;
    uint32_t k[11][4];
    for (int r = 0; r < 11; r++)
        for (int c = 0; c < 4; c++) k[r][c] = load32le(schedule.roundKey[r] + 4 * c);
    uint32_t v0 = load32le(vector), v1 = load32le(vector + 4), v2 = load32le(vector + 8), v3 = load32le(vector + 12);

    for (; blocks; blocks--, input += 16, output += 16) {
        // Plaintext is XORed with the previous ciphertext block, or with the vector, before round
        // key 0.
        uint32_t s0 = load32le(input) ^ v0 ^ k[0][0], s1 = load32le(input + 4) ^ v1 ^ k[0][1];
        uint32_t s2 = load32le(input + 8) ^ v2 ^ k[0][2], s3 = load32le(input + 12) ^ v3 ^ k[0][3];
        for (int r = 1; r <= 9; r++) {
            // ShiftRows: row r of column j comes from column j + r.
            uint32_t t0 = T[0][byteOf(s0, 0)] ^ T[1][byteOf(s1, 1)] ^ T[2][byteOf(s2, 2)] ^ T[3][byteOf(s3, 3)] ^ k[r][0];
            uint32_t t1 = T[0][byteOf(s1, 0)] ^ T[1][byteOf(s2, 1)] ^ T[2][byteOf(s3, 2)] ^ T[3][byteOf(s0, 3)] ^ k[r][1];
            uint32_t t2 = T[0][byteOf(s2, 0)] ^ T[1][byteOf(s3, 1)] ^ T[2][byteOf(s0, 2)] ^ T[3][byteOf(s1, 3)] ^ k[r][2];
            uint32_t t3 = T[0][byteOf(s3, 0)] ^ T[1][byteOf(s0, 1)] ^ T[2][byteOf(s1, 2)] ^ T[3][byteOf(s2, 3)] ^ k[r][3];
            s0 = t0, s1 = t1, s2 = t2, s3 = t3;
        }
        // The last round skips MixColumns, so the plain S-box replaces the tables.
        auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t key) {
            return (uint32_t(sb[byteOf(a, 0)]) | uint32_t(sb[byteOf(b, 1)]) << 8 | uint32_t(sb[byteOf(c, 2)]) << 16 |
                    uint32_t(sb[byteOf(d, 3)]) << 24) ^ key;
        };
        // Each ciphertext word is also the next block's chaining value.
        v0 = last(s0, s1, s2, s3, k[10][0]);
        v1 = last(s1, s2, s3, s0, k[10][1]);
        v2 = last(s2, s3, s0, s1, k[10][2]);
        v3 = last(s3, s0, s1, s2, k[10][3]);
        store32le(output, v0);
        store32le(output + 4, v1);
        store32le(output + 8, v2);
        store32le(output + 12, v3);
    }
    // Writing the last ciphertext block back lets a later call continue the same chain.
    store32le(vector, v0);
    store32le(vector + 4, v1);
    store32le(vector + 8, v2);
    store32le(vector + 12, v3);
}
