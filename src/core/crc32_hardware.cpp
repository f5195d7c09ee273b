// CRC-32 by folding 16-byte lanes with carry-less multiplication. The
// functions carry their own target attribute so that the rest of the program
// builds for the base instruction set; crc32Update calls them only after the
// run-time check.
//
// Bit order: a 16-byte lane loaded little-endian holds the message bits with
// bit 0 of byte 0 as the highest power of x, the same reflected order as the
// CRC register. Multiplying such a 64-bit half by a constant stored as a
// 33-bit reflected value (the reflected 32-bit value shifted left by one)
// leaves the product in the same order within the 128-bit result, scaled by
// x^32; each constant below is x^(n-32) mod P for a shift of n bits.
#include "core/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

// 32-bit Windows keeps the stack only 4-byte aligned; let these functions
// realign it so that spilled vector registers stay aligned.
#if defined(__i386__)
#define CRC_TARGET __attribute__((target("pclmul,sse4.1"), force_align_arg_pointer))
#else
#define CRC_TARGET __attribute__((target("pclmul,sse4.1")))
#endif

namespace {

// Moving a lane forward by 512 bits (four lanes): low half times
// x^544 mod P, high half times x^480 mod P.
constexpr long long kFold4Low = 0x154442BD4, kFold4High = 0x1C6E41596;
// Moving a lane forward by 128 bits: x^160 and x^96 mod P.
constexpr long long kFold1Low = 0x1751997D0, kFold1High = 0x0CCAA009E;
// Folding the 96-bit remainder to 64 bits: x^64 mod P.
constexpr long long kFold64 = 0x163CD6124;
// Barrett reduction: mu = floor(x^64 / P) and P itself, both reflected
// over 33 bits.
constexpr long long kBarrettMu = 0x1F7011641, kPolynomial = 0x1DB710641;

CRC_TARGET inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// lane * x^n + next, reduced to 128 bits: each half of the lane is
// multiplied by its constant and the products land on the next lane.
CRC_TARGET inline __m128i fold(__m128i lane, __m128i constants, __m128i next) {
    __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

bool crc32HardwareAvailable() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (c & bit_PCLMUL) && (c & bit_SSE4_1) && (d & bit_SSE2);
}

CRC_TARGET uint32_t crc32UpdateFolded(uint32_t reg, const void* data, size_t size) {
    if (size < 64) return crc32UpdateTable(reg, data, size);
    auto p = static_cast<const uint8_t*>(data);

    // The running register enters as a change to the first four message bytes.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(reg)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    size -= 64;

    // Four independent lanes keep the multiplier busy despite its latency.
    const __m128i fold4 = _mm_set_epi64x(kFold4High, kFold4Low);
    for (; size >= 64; size -= 64, p += 64) {
        x0 = fold(x0, fold4, load(p));
        x1 = fold(x1, fold4, load(p + 16));
        x2 = fold(x2, fold4, load(p + 32));
        x3 = fold(x3, fold4, load(p + 48));
    }

    const __m128i fold1 = _mm_set_epi64x(kFold1High, kFold1Low);
    x0 = fold(x0, fold1, x1);
    x0 = fold(x0, fold1, x2);
    x0 = fold(x0, fold1, x3);
    for (; size >= 16; size -= 16, p += 16) x0 = fold(x0, fold1, load(p));

    // 128 -> 96 bits: the high-power half times x^96 onto the low-power half.
    __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x0, fold1, 0x10), _mm_srli_si128(x0, 8));
    // 96 -> 64 bits: the top 32 powers times x^64 onto the rest.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i fold64 = _mm_set_epi64x(0, kFold64);
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), fold64, 0x00), _mm_srli_si128(x, 4));
    // Barrett: quotient = top 32 powers * mu / x^32, remainder = x - quotient * P,
    // which leaves the new register in the second 32-bit word.
    const __m128i barrett = _mm_set_epi64x(kBarrettMu, kPolynomial);
    __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10), mask32);
    x = _mm_xor_si128(x, _mm_clmulepi64_si128(quotient, barrett, 0x00));
    reg = uint32_t(_mm_extract_epi32(x, 1));

    return crc32UpdateTable(reg, p, size);
}

#else

bool crc32HardwareAvailable() { return false; }
uint32_t crc32UpdateFolded(uint32_t reg, const void* data, size_t size) { return crc32UpdateTable(reg, data, size); }

#endif
