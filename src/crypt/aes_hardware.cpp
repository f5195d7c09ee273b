// AES-128 with the processor's AES instructions. The functions carry their own
// target attribute so the rest of the program builds for the base
// instruction set; aes.cpp calls them only after the run-time check.
#include "crypt/aes_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

// 32-bit Windows keeps the stack only 4-byte aligned; let these functions
// realign it so that spilled vector registers stay aligned.
#if defined(__i386__)
#define AES_TARGET __attribute__((target("aes,sse4.1"), force_align_arg_pointer))
#else
#define AES_TARGET __attribute__((target("aes,sse4.1")))
#endif

bool aesCpuHasInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // CPUID leaf 1; a processor that cannot report it counts as lacking the instructions.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // AES and SSE4.1 are flags in ECX and SSE2 is a flag in EDX; all three must be set.
    return (c & bit_AES) && (c & bit_SSE4_1) && (d & bit_SSE2);
}

AES_TARGET void aesDecryptCbcHardware(const AesKeySchedule& schedule, uint8_t vector[16], const uint8_t* input,
                                      uint8_t* output, size_t blocks) {
    __m128i k[11];
    // Aligned loads are valid because AesKeySchedule is declared 16-byte aligned. The chaining
    // value and the data may be unaligned, so they use loadu.
    for (int r = 0; r < 11; r++) k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(schedule.roundKey[r]));
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vector));
    auto in = reinterpret_cast<const __m128i*>(input);
    auto out = reinterpret_cast<__m128i*>(output);

    // CBC decryption has no dependency between blocks: four in flight hide
    // the latency of the round instruction.
    for (; blocks >= 4; blocks -= 4, in += 4, out += 4) {
        // All four ciphertexts are loaded before any store, so decryption in place still has them
        // as chaining values.
        __m128i c0 = _mm_loadu_si128(in), c1 = _mm_loadu_si128(in + 1);
        __m128i c2 = _mm_loadu_si128(in + 2), c3 = _mm_loadu_si128(in + 3);
        // The rounds run from key 10 down to key 0, which needs the inverse-cipher schedule that
        // the decryptor's prepare builds.
        __m128i s0 = _mm_xor_si128(c0, k[10]), s1 = _mm_xor_si128(c1, k[10]);
        __m128i s2 = _mm_xor_si128(c2, k[10]), s3 = _mm_xor_si128(c3, k[10]);
        for (int r = 9; r >= 1; r--) {
            s0 = _mm_aesdec_si128(s0, k[r]);
            s1 = _mm_aesdec_si128(s1, k[r]);
            s2 = _mm_aesdec_si128(s2, k[r]);
            s3 = _mm_aesdec_si128(s3, k[r]);
        }
        s0 = _mm_aesdeclast_si128(s0, k[0]);
        s1 = _mm_aesdeclast_si128(s1, k[0]);
        s2 = _mm_aesdeclast_si128(s2, k[0]);
        s3 = _mm_aesdeclast_si128(s3, k[0]);
        // Each plaintext is its decrypted block XOR the previous ciphertext: the saved chain for
        // the first block, c0 to c2 for the others.
        _mm_storeu_si128(out, _mm_xor_si128(s0, chain));
        _mm_storeu_si128(out + 1, _mm_xor_si128(s1, c0));
        _mm_storeu_si128(out + 2, _mm_xor_si128(s2, c1));
        _mm_storeu_si128(out + 3, _mm_xor_si128(s3, c2));
        chain = c3;
    }
    // The remaining 0 to 3 blocks go one at a time; 7 blocks give one group of four and three
    // single blocks.
    for (; blocks; blocks--, in++, out++) {
        __m128i c = _mm_loadu_si128(in);
        __m128i s = _mm_xor_si128(c, k[10]);
        for (int r = 9; r >= 1; r--) s = _mm_aesdec_si128(s, k[r]);
        s = _mm_aesdeclast_si128(s, k[0]);
        _mm_storeu_si128(out, _mm_xor_si128(s, chain));
        chain = c;
    }
    // The last ciphertext is written back so that the next call continues the chain.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(vector), chain);
}

AES_TARGET void aesEncryptCbcHardware(const AesKeySchedule& schedule, uint8_t vector[16], const uint8_t* input,
                                      uint8_t* output, size_t blocks) {
    __m128i k[11];
    for (int r = 0; r < 11; r++) k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(schedule.roundKey[r]));
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vector));
    auto in = reinterpret_cast<const __m128i*>(input);
    auto out = reinterpret_cast<__m128i*>(output);
    // Each block needs the previous ciphertext, so encryption cannot interleave blocks.
    for (; blocks; blocks--, in++, out++) {
        // The plaintext is XORed with the chain and then with the first round key. The final
        // round's output is both the ciphertext and the next chain value.
        __m128i s = _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128(in), chain), k[0]);
        for (int r = 1; r <= 9; r++) s = _mm_aesenc_si128(s, k[r]);
        chain = _mm_aesenclast_si128(s, k[10]);
        _mm_storeu_si128(out, chain);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(vector), chain);
}

#else

// Off x86 the check reports no instructions, so aes.cpp never selects these empty routines.
bool aesCpuHasInstructions() { return false; }
void aesDecryptCbcHardware(const AesKeySchedule&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void aesEncryptCbcHardware(const AesKeySchedule&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}

#endif
