#pragma once
// MSB-first bit input over a fixed 32 KB buffer.
//
// The reader never checks its position against the end of the valid data:
// the owner of the buffer keeps enough valid (or zero) bytes ahead of
// bytePos. A peek loads the four bytes at bytePos as one big-endian word, so
// the buffer carries kSlack bytes past kBufferSize that are always readable;
// whoever fills the buffer keeps the bytes after its valid data at zero so
// that reading past the end is deterministic.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "bit input assumes a little-endian host");

inline uint32_t loadBigEndian32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

inline uint64_t loadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

class BitReader {
public:
    static constexpr int32_t kBufferSize = 32768;
    // Readable bytes past kBufferSize: covers the widest load (8 bytes) made
    // from any position the decoders may reach after passing the valid data.
    static constexpr int32_t kSlack = 64;

    BitReader();  // allocates the buffer (zeroed); out of memory is fatal
    ~BitReader();
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // The next 16 bits, the first one in bit 15; consumes nothing.
    uint32_t peekBits() const { return (loadBigEndian32(buffer + bytePos) << bitPos) >> 16; }
    // 0 <= n <= 16.
    void skipBits(uint32_t n) {
        uint32_t t = bitPos + n;
        bytePos += static_cast<int32_t>(t >> 3);
        bitPos = t & 7;
    }
    // A field of 1..16 bits.
    uint32_t readBits(uint32_t k) {
        uint32_t v = peekBits() >> (16 - k);
        skipBits(k);
        return v;
    }
    void alignToByte() { skipBits((8 - bitPos) & 7); }
    void rewind() { bytePos = 0, bitPos = 0; }

    // Starts reading a private copy of data: at most kBufferSize bytes are
    // kept, the bytes after them read as zero. Returns the number kept.
    int32_t load(const uint8_t* data, size_t size);

    uint8_t* buffer = nullptr;  // kBufferSize + kSlack bytes
    int32_t bytePos = 0;        // byte holding the next unread bit
    uint32_t bitPos = 0;        // bits of that byte already consumed, 0..7
};
