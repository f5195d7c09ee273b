#pragma once
// Most-significant-bit-first reader over a filter bytecode. Bytecode may be
// parsed past the bytes it holds (the last instruction can claim bits beyond
// the end, and only the first 32768 bytes of a longer bytecode are kept), so
// every byte outside the held range reads as zero.
#include <cstdint>

class VmBytecodeReader {
public:
    VmBytecodeReader(const uint8_t* bytes, uint32_t held) : data(bytes), count(held) {}

    uint32_t bytePosition() const { return static_cast<uint32_t>(bitPosition >> 3); }

    uint32_t peek16() const {
        uint64_t at = bitPosition >> 3;
        uint32_t window = (byteAt(at) << 16) | (byteAt(at + 1) << 8) | byteAt(at + 2);
        return (window >> (8 - (bitPosition & 7))) & 0xFFFF;
    }
    void skip(uint32_t bits) { bitPosition += bits; }
    uint32_t read(uint32_t bits) {  // 1..16 bits
        uint32_t value = peek16() >> (16 - bits);
        skip(bits);
        return value;
    }

    // The variable-length number shared by filter records and bytecode.
    uint32_t readNumber() {
        uint32_t v = peek16();
        switch (v & 0xC000) {
        case 0x0000:
            skip(6);
            return (v >> 10) & 0x0F;
        case 0x4000:
            if ((v & 0x3C00) != 0) {
                skip(10);
                return (v >> 6) & 0xFF;
            }
            skip(14);
            return 0xFFFFFF00u | ((v >> 2) & 0xFF);
        case 0x8000:
            skip(2);
            return read(16);
        default: {
            skip(2);
            uint32_t high = read(16);
            return (high << 16) | read(16);
        }
        }
    }

private:
    uint32_t byteAt(uint64_t index) const { return index < count ? data[index] : 0; }

    const uint8_t* data;
    uint32_t count;
    uint64_t bitPosition = 0;
};
