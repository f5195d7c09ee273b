/*
 * Generates test inputs of several kinds from a seeded xorshift generator, so the same seed gives
 * the same bytes on every run: weighted words with punctuation, uniform random bytes, 16-byte
 * records with counters and fixed fields, and runs of a single byte. concat joins these into mixed
 * inputs.
 */
#pragma once
// Deterministic test data of the classes the encoder meets: text, source
// code, structured binary, random bytes, long runs.
#include <cstdint>
#include <string>
#include <vector>

struct TestRandom {
    uint64_t state;
    // Multiplying by an odd constant and adding 1 keeps seed 0 from giving state 0, where xorshift
    // would stay forever.
    explicit TestRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Xorshift with shifts 13, 7 and 17; the result takes bits 11 to 42 of the state.
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 11);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

inline std::vector<uint8_t> textData(size_t size, uint64_t seed = 1) {
    static const char* words[] = {"the", "archive", "of", "and", "window", "a", "to", "decoder", "is", "in",
                                  "entry", "that", "block", "for", "it", "match", "with", "as", "table", "on",
                                  "distance", "length", "filter", "header", "installer", "program", "data"};
    TestRandom r(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        // Taking the index modulo a second draw favours low indexes: 20 % (1 + 5) = 2, so early
        // words like "the" come up most often.
        const char* w = words[r.below(27) % (1 + r.below(27))];
        out.insert(out.end(), w, w + std::string(w).size());
        uint32_t p = r.below(20);
        // One draw in 20 each gives '.', ',' or a newline; the other 17 give a space.
        out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
    }
    // The last word may run past size; resize cuts to the exact length.
    out.resize(size);
    return out;
}

inline std::vector<uint8_t> randomData(size_t size, uint64_t seed = 2) {
    TestRandom r(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = uint8_t(r.next());
    return out;
}

// Records of 16 bytes: a counter, a few small fields and some noise, the
// way tables in executables and data files look.
inline std::vector<uint8_t> recordData(size_t size, uint64_t seed = 3) {
    TestRandom r(seed);
    std::vector<uint8_t> out;
    for (uint32_t i = 0; out.size() < size; ++i) {
        // Counter bytes, constant fields and a few small random ones make each record nearly
        // repeat the one 16 bytes back.
        uint8_t rec[16] = {uint8_t(i), uint8_t(i >> 8), 0, 0, uint8_t(r.below(4)), 0x10, 0x40, 0,
                           uint8_t(r.next()), 0, 0, 0, uint8_t(i * 3), 0xFF, 0xFF, uint8_t(r.below(3))};
        out.insert(out.end(), rec, rec + 16);
    }
    out.resize(size);
    return out;
}

inline std::vector<uint8_t> runData(size_t size, uint8_t value = 0) { return std::vector<uint8_t>(size, value); }

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
