#pragma once
// History buffer and hash chains of the LZ encoder.
//
// The buffer holds two windows' worth of bytes; when it is full the upper
// half moves down and every stored position drops by one window, so at least
// one window (less the lookahead) always stays behind the parse position.
// Position 0 doubles as "no entry" and is never offered as a match source.
// A new non-solid entry does not clear the indexes (that would cost more
// than a small entry): its data goes on behind the old bytes, and `floor`
// marks where it starts, below which nothing may be matched. An entry that
// would not fit there moves down to the start first (see append), so an
// entry codes the same whatever came before it.
//
// Three indexes serve the three kinds of new matches: a chain over hashes
// of the next 4 to 6 bytes for ordinary matches (longer hashes keep the
// chains short on repetitive data, for the faster levels), the newest position per 3-byte hash for
// 3-byte matches (only codable at distances below 8192), and the newest
// position of each byte pair for the 2-byte short matches (distance <= 256).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

class MatchFinder {
public:
    static constexpr uint32_t kSlack = 16;  // readable bytes past the end for word compares

    MatchFinder() = default;
    ~MatchFinder();
    MatchFinder(const MatchFinder&) = delete;
    MatchFinder& operator=(const MatchFinder&) = delete;

    // windowSize: power of two; hashBits: log2 of the number of chain heads;
    // chainBytes (4..6): how many bytes the chain hash covers.
    void setup(uint32_t windowSize, int hashBits, int chainBytes);
    // Forgets all history: nothing before the current end may be matched.
    void forgetHistory() {
        floor = end;
        inserted = end;
    }
    // The lowest position a match may start at, less one (0 is never one).
    uint32_t lowestSource(uint32_t pos) const {
        uint32_t limit = pos > window ? pos - window : 0;
        return floor > limit + 1 ? floor - 1 : limit;
    }
    // Copies up to size bytes behind the end, sliding first when the buffer
    // is full and keepFrom lies in its upper half. Returns the bytes taken;
    // shift receives how far positions moved down (0 when nothing slid).
    size_t append(const uint8_t* data, size_t size, uint32_t keepFrom, uint32_t& shift);

    // Enters positions [inserted, upTo) into the indexes, as far as the hashed bytes exist.
    void insertUpTo(uint32_t upTo) {
        uint32_t last = end >= hashedBytes - 1 ? end - (hashedBytes - 1) : 0;
        if (upTo > last) upTo = last;
        while (inserted < upTo) insert(inserted++);
    }
    void skipInsertTo(uint32_t upTo) {
        if (inserted < upTo) inserted = upTo;
    }

    uint32_t hashChain(uint32_t pos) const {
        uint64_t v;
        std::memcpy(&v, buf + pos, 8);
        return uint32_t(((v << (64 - 8 * hashedBytes)) * 0x9E3779B97F4A7C15ull) >> (64 - hashBits));
    }
    uint32_t hash3(uint32_t pos) const { return ((read32(pos) & 0xFFFFFF) * 506832829u) >> (32 - kHash3Bits); }
    uint32_t hash2(uint32_t pos) const { return uint32_t(buf[pos]) | uint32_t(buf[pos + 1]) << 8; }

    uint32_t read32(uint32_t pos) const {
        uint32_t v;
        std::memcpy(&v, buf + pos, 4);
        return v;
    }

    // Common prefix of pos and from, at most limit bytes.
    uint32_t matchLength(uint32_t pos, uint32_t from, uint32_t limit) const {
        uint32_t n = 0;
        while (n + 8 <= limit) {
            uint64_t a, b;
            std::memcpy(&a, buf + pos + n, 8);
            std::memcpy(&b, buf + from + n, 8);
            uint64_t diff = a ^ b;
            if (diff != 0) return n + uint32_t(std::countr_zero(diff) >> 3);
            n += 8;
        }
        while (n < limit && buf[pos + n] == buf[from + n]) ++n;
        return n;
    }

    uint8_t* buf = nullptr;
    uint32_t end = 0;        // bytes held
    uint32_t floor = 0;      // first position of the current history
    uint32_t inserted = 0;   // positions below this are indexed (or skipped)
    uint32_t window = 0;
    uint32_t* chainHead = nullptr;
    uint32_t* chainPrev = nullptr;  // window entries, by position & (window - 1)
    uint32_t* head3 = nullptr;
    uint32_t* head2 = nullptr;
    int hashBits = 16;
    uint32_t hashedBytes = 4;

    static constexpr int kHash3Bits = 14;

private:
    void insert(uint32_t pos) {
        uint32_t h = hashChain(pos);
        chainPrev[pos & (window - 1)] = chainHead[h];
        chainHead[h] = pos;
        head3[hash3(pos)] = pos;
        head2[hash2(pos)] = pos;
    }
    void slide();
    void dropForgotten();
};
