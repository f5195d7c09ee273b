#pragma once
// Helpers for hand-built packed streams: an MSB-first bit writer, canonical
// codes from code lengths, an LZ block header writer, and an in-memory
// UnpackIO. Tests spell out the symbol bits they write; the header writer
// uses one fixed layout (every code-length symbol has a 5-bit code equal to
// its number), which one test pins bit by bit.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "unpack/unpack_io.h"

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t bitCount = 0;

    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; i--) putBit((value >> i) & 1);
    }
    // Bits as text, e.g. "0 1 0011"; blanks are ignored.
    void put(const char* pattern) {
        for (const char* p = pattern; *p; p++) {
            if (*p == '0' || *p == '1') putBit(*p == '1');
        }
    }
    void putBit(bool bit) {
        if (bitCount % 8 == 0) bytes.push_back(0);
        if (bit) bytes.back() |= static_cast<uint8_t>(0x80 >> (bitCount % 8));
        bitCount++;
    }
    void align() {
        while (bitCount % 8) putBit(false);
    }
};

// Canonical codes of a table, as the decoder assigns them: by length, then by
// symbol number, starting from 0.
struct CanonicalCode {
    std::vector<uint32_t> code;
    std::vector<uint8_t> length;

    explicit CanonicalCode(const std::vector<uint8_t>& lengths) : code(lengths.size()), length(lengths) {
        uint32_t next = 0;
        for (int l = 1; l < 16; l++) {
            for (size_t s = 0; s < lengths.size(); s++) {
                if (lengths[s] == l) code[s] = next++;
            }
            next <<= 1;
        }
    }
    void write(BitWriter& w, uint32_t symbol) const { w.put(code[symbol], length[symbol]); }
};

// The 404 code lengths of an LZ block: main 299, distance 60, low offset 17,
// repeat length 28.
struct LzTables {
    std::vector<uint8_t> main = std::vector<uint8_t>(299), distance = std::vector<uint8_t>(60),
                         lowOffset = std::vector<uint8_t>(17), repeatLength = std::vector<uint8_t>(28);

    std::vector<uint8_t> all() const {
        std::vector<uint8_t> v(main);
        v.insert(v.end(), distance.begin(), distance.end());
        v.insert(v.end(), lowOffset.begin(), lowOffset.end());
        v.insert(v.end(), repeatLength.begin(), repeatLength.end());
        return v;
    }
};

// Writes an LZ block header (from the byte-aligned position) coding the
// lengths absolutely, or as changes to `previous` when keepOld is set.
inline void writeLzBlockHeader(BitWriter& w, const LzTables& tables, bool keepOld = false,
                               const std::vector<uint8_t>& previous = std::vector<uint8_t>(404)) {
    w.align();
    w.putBit(false);    // LZ block
    w.putBit(keepOld);  // lengths relative to the previous block
    for (int i = 0; i < 20; i++) w.put(5, 4);  // every code-length symbol: 5 bits, code = its number
    std::vector<uint8_t> lengths = tables.all();
    for (size_t i = 0; i < lengths.size();) {
        if (!keepOld && lengths[i] == 0) {
            size_t run = 0;
            while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) run++;
            if (run >= 11) {
                w.put(19, 5), w.put(static_cast<uint32_t>(run - 11), 7);
                i += run;
                continue;
            }
            if (run >= 3) {
                w.put(18, 5), w.put(static_cast<uint32_t>(run - 3), 3);
                i += run;
                continue;
            }
        }
        w.put((lengths[i] - previous[i]) & 15, 5);
        i++;
    }
}

// Packed bytes in, unpacked bytes out, with a limit on the size of one read
// so that tests reach the refill paths.
struct MemoryIO : UnpackIO {
    std::vector<uint8_t> packed;
    size_t readPos = 0;
    int maxRead = 1 << 30;
    bool failRead = false;
    std::vector<uint8_t> out;
    int writes = 0;

    int readPacked(uint8_t* buffer, int count) override {
        if (failRead) return -1;
        size_t n = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(maxRead), packed.size() - readPos});
        std::memcpy(buffer, packed.data() + readPos, n);
        readPos += n;
        return static_cast<int>(n);
    }
    void writeUnpacked(const uint8_t* data, size_t count) override {
        out.insert(out.end(), data, data + count);
        writes++;
    }
    std::string text() const { return std::string(out.begin(), out.end()); }
};
