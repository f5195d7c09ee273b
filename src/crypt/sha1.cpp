#include "crypt/sha1.h"

#include <cstring>

#include "crypt/sha1_internal.h"

// The compression function keeps the message schedule in a 16-word ring:
// W[t] lives in word t mod 16, so after the 80 steps the ring holds
// W[64..79] in order. That ring is what an unprotected feed leaves in the
// caller's block.

namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load32be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store32le(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// writeBack: the block to leave W[64..79] in, or nullptr to leave it alone.
// One step a turn: the 80 steps unrolled are six times the code, and the
// rolled loop's cost only shows in key derivation, some tens of milliseconds
// once per password (processors with SHA instructions take the other path).
void transformPortable(uint32_t state[5], const uint8_t* block, uint8_t* writeBack) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = load32be(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; t++) {
        uint32_t& word = w[t & 15];
        if (t >= 16) word = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ word, 1);
        uint32_t mix;
        if (t < 20) mix = ((b & (c ^ d)) ^ d) + 0x5A827999u;
        else if (t < 40) mix = (b ^ c ^ d) + 0x6ED9EBA1u;
        else if (t < 60) mix = (((b | c) & d) | (b & c)) + 0x8F1BBCDCu;
        else mix = (b ^ c ^ d) + 0xCA62C1D6u;
        const uint32_t next = rol(a, 5) + mix + e + word;
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = next;
    }

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    if (writeBack)
        for (int i = 0; i < 16; i++) store32le(writeBack + 4 * i, w[i]);
}

bool hardwarePresent() {
    static const bool present = sha1CpuHasInstructions();
    return present;
}

bool hardwareAllowed = true;

inline void transform(uint32_t state[5], const uint8_t* block, uint8_t* writeBack) {
    if (hardwareAllowed && hardwarePresent())
        sha1TransformHardware(state, block, writeBack);
    else
        transformPortable(state, block, writeBack);
}

}  // namespace

bool sha1HardwareAvailable() { return hardwarePresent(); }

bool sha1AllowHardware(bool allow) {
    bool old = hardwareAllowed;
    hardwareAllowed = allow;
    return old;
}

void sha1Init(Sha1State& s) {
    s.state[0] = 0x67452301u;
    s.state[1] = 0xEFCDAB89u;
    s.state[2] = 0x98BADCFEu;
    s.state[3] = 0x10325476u;
    s.state[4] = 0xC3D2E1F0u;
    s.count[0] = s.count[1] = 0;
}

void sha1Update(Sha1State& s, uint8_t* data, size_t length, bool protectInput) {
    if (length == 0) return;
    size_t j = (s.count[0] >> 3) & 63;
    uint32_t bits = uint32_t(length << 3);
    if ((s.count[0] += bits) < bits) s.count[1]++;
    s.count[1] += uint32_t(length >> 29);

    size_t i = 0;
    if (j + length > 63) {
        i = 64 - j;
        std::memcpy(s.buffer + j, data, i);
        transform(s.state, s.buffer, nullptr);
        // Whole blocks are hashed where they lie; without protection they
        // keep the schedule words the transform leaves behind.
        for (; i + 63 < length; i += 64) transform(s.state, data + i, protectInput ? nullptr : data + i);
        j = 0;
    }
    std::memcpy(s.buffer + j, data + i, length - i);
}

void sha1Final(Sha1State& s, uint32_t digest[5], bool protectInput) {
    uint8_t countBytes[8];
    for (int i = 0; i < 4; i++) {
        countBytes[i] = uint8_t(s.count[1] >> (24 - 8 * i));
        countBytes[4 + i] = uint8_t(s.count[0] >> (24 - 8 * i));
    }
    // 0x80, then zeros up to 56 bytes into a block, then the bit count; all
    // of it goes through the state's buffer, so the mode matters not here.
    uint8_t padding[64 + 8] = {0x80};
    size_t j = (s.count[0] >> 3) & 63;
    size_t padLength = j < 56 ? 56 - j : 120 - j;
    sha1Update(s, padding, padLength, protectInput);
    sha1Update(s, countBytes, 8, protectInput);
    for (int i = 0; i < 5; i++) digest[i] = s.state[i];

    std::memset(&s, 0, sizeof s);
    std::memset(countBytes, 0, sizeof countBytes);
}

void sha1Digest(const void* data, size_t length, uint8_t digest[20]) {
    Sha1State s;
    sha1Init(s);
    // Protected mode never writes to the data.
    sha1Update(s, static_cast<uint8_t*>(const_cast<void*>(data)), length, true);
    uint32_t words[5];
    sha1Final(s, words, true);
    for (int i = 0; i < 5; i++) {
        digest[4 * i] = uint8_t(words[i] >> 24);
        digest[4 * i + 1] = uint8_t(words[i] >> 16);
        digest[4 * i + 2] = uint8_t(words[i] >> 8);
        digest[4 * i + 3] = uint8_t(words[i]);
    }
}
