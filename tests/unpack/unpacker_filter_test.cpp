// Filter records in LZ streams and the filtered write-out. The program used
// here is written out bit by bit: it moves the output one byte on and makes
// it one byte shorter, so a filtered block "abcd" comes out as "bcd".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lz_stream_writer.h"
#include "unpack/unpacker.h"

namespace {

// Fixture main table: literals a b c d, 256 and 257, all 3 bits:
//   000 'a'  001 'b'  010 'c'  011 'd'  100 256  101 257
LzTables filterTables() {
    LzTables t;
    for (int s : {97, 98, 99, 100, 256, 257}) t.main[s] = 3;
    return t;
}

void text(BitWriter& w, const char* s) {
    for (; *s; s++) w.put(static_cast<uint32_t>(*s - 'a'), 3);
}

std::vector<uint8_t> dropFirstByteProgram() {
    BitWriter code;
    code.put("0");                                  // no static data
    code.put("0110 0 0111 11");                      // INC, 32-bit, memory [number]:
    code.put(0x3C020, 32);                          //   the output position word
    code.put("0111 0 0110 011 01 00011100");        // DEC, 32-bit, memory [r3 + 28]: the output size
    code.put("111111");                             // PRINT (fills the last byte)
    std::vector<uint8_t> bytecode = {0};
    bytecode.insert(bytecode.end(), code.bytes.begin(), code.bytes.end());
    for (size_t i = 1; i < bytecode.size(); i++) bytecode[0] ^= bytecode[i];  // check byte
    return bytecode;
}

// Writes code 257 and a record: flags, body length, body bytes.
void record(BitWriter& w, uint32_t flags, const BitWriter& body) {
    w.put("101");
    size_t n = body.bytes.size();
    if (n <= 6) {
        w.put(flags | static_cast<uint32_t>(n - 1), 8);
    } else if (n < 7 + 256) {
        w.put(flags | 6, 8);
        w.put(static_cast<uint32_t>(n - 7), 8);
    } else {
        w.put(flags | 7, 8);
        w.put(static_cast<uint32_t>(n), 16);
    }
    for (uint8_t b : body.bytes) w.put(b, 8);
}

// A record that defines a program: number (n + 1), offset, block length, bytecode.
BitWriter newProgramBody(const char* number, const char* offset, const char* length, const std::vector<uint8_t>& code) {
    BitWriter body;
    body.put(number);
    body.put(offset);
    body.put(length);
    body.put(static_cast<uint32_t>(code.size()) < 16 ? 0 : 1, 2);
    if (code.size() < 16) {
        body.put(static_cast<uint32_t>(code.size()), 4);
    } else {
        body.put(static_cast<uint32_t>(code.size()), 8);
    }
    for (uint8_t b : code) body.put(b, 8);
    return body;
}

std::string unpack(const BitWriter& w, uint64_t expected) {
    MemoryIO io;
    io.packed = w.bytes;
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.expectedSize = expected;
    unpacker.unpackEntry(29, false);
    return io.text();
}

constexpr uint32_t kNumber = 0x80, kLength = 0x20, kOffset258 = 0x40;
const char* const kEnd = "100 00";

TEST(UnpackerFilters, RecordsAndWriteOut) {
    const std::vector<uint8_t> drop = dropFirstByteProgram();
    const std::vector<uint8_t> bare = {0x01};  // wrong check byte: passes blocks through

    struct Case {
        const char* what;
        std::function<void(BitWriter&)> stream;
        uint64_t expected;
        std::string want;
    };
    const Case cases[] = {
        {"new program: block of 4 at offset 0",
         [&](BitWriter& w) {
             record(w, kNumber | kLength, newProgramBody("000001", "000000", "000100", drop));
             text(w, "abcda");
         },
         10, "bcda"},
        {"block starts later; bytes before it go out plain",
         [&](BitWriter& w) {
             record(w, kNumber | kLength, newProgramBody("000001", "000010", "000011", drop));
             text(w, "abcdab");
         },
         10, "abdab"},
        {"reuse without number and length: last program, its last length",
         [&](BitWriter& w) {
             record(w, kNumber | kLength, newProgramBody("000001", "000000", "000100", drop));
             text(w, "abcd");
             BitWriter body;
             body.put("000000");  // offset 0
             record(w, 0, body);
             text(w, "cabd");
         },
         10, "bcdabd"},
        {"chain: the second filter works on the first one's output",
         [&](BitWriter& w) {
             record(w, kNumber | kLength, newProgramBody("000001", "000000", "000100", drop));
             BitWriter body;
             body.put("000001 000000 000011");  // program 0 again, offset 0, length 3 (the first output)
             record(w, kNumber | kLength, body);
             text(w, "abcd");
         },
         10, "cd"},
        {"program number 0 resets: the pending filter is dropped",
         [&](BitWriter& w) {
             record(w, kNumber | kLength, newProgramBody("000001", "000000", "000100", drop));
             text(w, "ab");
             record(w, kNumber | kLength, newProgramBody("000000", "000000", "000010", bare));
             text(w, "cd");
         },
         10, "abcd"},
        {"flag 0x40: the block starts 258 bytes later",
         [&](BitWriter& w) {
             record(w, kNumber | kLength | kOffset258, newProgramBody("000001", "000000", "000100", drop));
             for (int i = 0; i < 65; i++) text(w, "dddd");
             text(w, "abcda");
         },
         300, std::string(258, 'd') + "dabcda"},  // block: d d a b
        {"filter output is cut at the entry size", [&](BitWriter& w) {
             record(w, kNumber | kLength, newProgramBody("000001", "000000", "000100", drop));
             text(w, "abcd");
         },
         2, "bc"},
        {"unknown program number: the entry stops",
         [&](BitWriter& w) {
             text(w, "ab");
             BitWriter body;
             body.put("000011 000000 000001");  // program 2 of none
             record(w, kNumber | kLength, body);
             text(w, "cd");
         },
         10, "ab"},
        {"program size 0 is damage",
         [&](BitWriter& w) {
             text(w, "ab");
             record(w, kNumber | kLength, newProgramBody("000001", "000000", "000001", {}));
             text(w, "cd");
         },
         10, "ab"},
        {"fields beyond the record body are damage",
         [&](BitWriter& w) {
             text(w, "ab");
             BitWriter body;
             body.put("000001 000000 000001 001111");  // new program of 15 bytes, none present
             record(w, kNumber | kLength, body);
             text(w, "cd");
         },
         10, "ab"},
    };
    for (const Case& c : cases) {
        BitWriter w;
        writeLzBlockHeader(w, filterTables());
        c.stream(w);
        w.put(kEnd);
        EXPECT_EQ(unpack(w, c.expected), c.want) << c.what;
    }
}

// The block of a filter may straddle the end of the window: the filter gets
// it in one piece.
TEST(UnpackerFilters, BlockAcrossTheWindowEnd) {
    // Main: 000 'a' 001 'b' 010 'c' 011 'd' 100 256 101 257 110 298 (227 + 5 bits);
    // distance: slot 0 (distance 1) alone, code 0.
    LzTables t = filterTables();
    t.main[298] = 3;
    t.distance[0] = 1;
    BitWriter w;
    writeLzBlockHeader(w, t);
    text(w, "a");
    for (int i = 0; i < 16256; i++) w.put("110 11111 0");  // 258 bytes from distance 1
    w.put("110 11010 0");                                   // 253 more: the window's end is 2 bytes on
    record(w, kNumber | kLength, newProgramBody("000001", "000000", "000100", dropFirstByteProgram()));
    text(w, "abcd");
    w.put(kEnd);
    const size_t before = Unpacker::kWindowSize - 2;
    std::string out = unpack(w, before + 10);
    ASSERT_EQ(out.size(), before + 3);
    EXPECT_EQ(out.find_first_not_of('a'), before);
    EXPECT_EQ(out.substr(before), "bcd");
}

}  // namespace
