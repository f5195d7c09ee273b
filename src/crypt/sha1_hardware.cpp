// The SHA-1 compression function with the processor's SHA instructions.
// Like the portable one it can leave W[64..79] in the block it hashed.
#include "crypt/sha1_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#if defined(__i386__)
#define SHA_TARGET __attribute__((target("sha,ssse3,sse4.1"), force_align_arg_pointer))
#else
#define SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))
#endif

bool sha1CpuHasInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & bit_SSSE3) || !(c & bit_SSE4_1)) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & bit_SHA) != 0;
}

// Message vectors hold four schedule words with the earliest in the top lane.
// Group g covers steps 4g..4g+3 and uses V[g]; V[g + 4] is made from
// V[g..g+3] into the slot V[g] leaves free, so after the last group the four
// slots hold W[64..79].
SHA_TARGET void sha1TransformHardware(uint32_t state[5], const uint8_t* block, uint8_t* writeBack) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    const __m128i abcdSaved = abcd;
    const __m128i eSaved = _mm_set_epi32(int(state[4]), 0, 0, 0);

    __m128i v[4];
    for (int i = 0; i < 4; i++)
        v[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteSwap);

    __m128i previous = abcd;
    __m128i e = _mm_add_epi32(eSaved, v[0]);
#define SHA1_GROUP(g)                                                                                    \
    {                                                                                                    \
        if ((g) > 0) e = _mm_sha1nexte_epu32(previous, v[(g) & 3]);                                      \
        previous = abcd;                                                                                 \
        abcd = _mm_sha1rnds4_epu32(abcd, e, (g) / 5);                                                    \
        if ((g) < 16)                                                                                    \
            v[(g) & 3] = _mm_sha1msg2_epu32(                                                             \
                _mm_xor_si128(_mm_sha1msg1_epu32(v[(g) & 3], v[((g) + 1) & 3]), v[((g) + 2) & 3]),       \
                v[((g) + 3) & 3]);                                                                       \
    }
    SHA1_GROUP(0) SHA1_GROUP(1) SHA1_GROUP(2) SHA1_GROUP(3) SHA1_GROUP(4)
    SHA1_GROUP(5) SHA1_GROUP(6) SHA1_GROUP(7) SHA1_GROUP(8) SHA1_GROUP(9)
    SHA1_GROUP(10) SHA1_GROUP(11) SHA1_GROUP(12) SHA1_GROUP(13) SHA1_GROUP(14)
    SHA1_GROUP(15) SHA1_GROUP(16) SHA1_GROUP(17) SHA1_GROUP(18) SHA1_GROUP(19)
#undef SHA1_GROUP

    e = _mm_sha1nexte_epu32(previous, eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e, 3));

    if (writeBack)
        for (int i = 0; i < 4; i++)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(writeBack + 16 * i), _mm_shuffle_epi32(v[i], 0x1B));
}

#else

bool sha1CpuHasInstructions() { return false; }
void sha1TransformHardware(uint32_t*, const uint8_t*, uint8_t*) {}

#endif
