// Hand-built LZ streams, one per decoder path. Each test writes the symbol
// bits itself; the block header comes from writeLzBlockHeader, whose layout
// the first test pins bit by bit.
#include "unpack/unpacker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lz_stream_writer.h"
#include "support/recording_services.h"

namespace {

// The fixture tables. Main table: 16 symbols of 4 bits, code = rank:
//   0000 '\0'  0001 'a'  0010 'b'  0011 'c'  0100 256 end of block
//   0101 257 filter  0110 258 last match  0111 259 rep0  1000 260 rep1
//   1001 262 rep3  1010 263 short 1..4  1011 264 short 5..8
//   1100 271 len 3  1101 272 len 4  1110 280 len 13+1 bit  1111 298 len 227+5 bits
// Distance table: 8 slots of 3 bits: 000 slot 0 (1)  001 slot 3 (4)
//   010 slot 8 (17+3 bits)  011 slot 10 (33+low)  100 slot 25 (6145+7 bits<<4+low)
//   101 slot 27 (12289+8 bits<<4+low)  110 slot 35 (196609+12 bits<<4+low)
//   111 slot 59 (3932161+14 bits<<4+low)
// Low-offset and repeat-length tables: every symbol 5 bits, code = symbol.
LzTables fixtureTables() {
    LzTables t;
    for (int s : {0, 97, 98, 99, 256, 257, 258, 259, 260, 262, 263, 264, 271, 272, 280, 298}) t.main[s] = 4;
    for (int s : {0, 3, 8, 10, 25, 27, 35, 59}) t.distance[s] = 3;
    for (auto& l : t.lowOffset) l = 5;
    for (auto& l : t.repeatLength) l = 5;
    return t;
}

const char* const kEndOfEntry = "0100 00";  // code 256, then 0 (entry ends) 0 (tables stay valid)

struct Decoder {
    MemoryIO io;
    Unpacker unpacker{io};
    Decoder() { unpacker.init(); }
    std::string unpack(const BitWriter& w, uint64_t expected, bool solid = false, int version = 29) {
        io.packed = w.bytes;
        io.readPos = 0;
        io.out.clear();
        unpacker.expectedSize = expected;
        unpacker.unpackEntry(version, solid);
        return io.text();
    }
};

BitWriter withHeader() {
    BitWriter w;
    writeLzBlockHeader(w, fixtureTables());
    return w;
}

// A byte-by-byte model of the window for expected outputs.
struct Expect {
    std::string s;
    Expect& lit(const std::string& t) { return s += t, *this; }
    Expect& copy(uint32_t length, uint32_t distance) {
        for (uint32_t i = 0; i < length; i++) s += s[s.size() - distance];
        return *this;
    }
};

TEST(Unpacker, HeaderPinnedBitByBit) {
    BitWriter w;
    w.put("0 0");  // LZ block, lengths absolute
    // Code-length table, 4 bits each: [0]=0 [1]=1, 1111 1110 = 14+2 zeros, [18]=2 [19]=2.
    w.put("0000 0001 1111 1110 0010 0010");
    // Code-length codes: 1 -> 0, 18 -> 10, 19 -> 11.
    w.put("11 1010110");  // 19: 11+86 = 97 zeros (symbols 0..96)
    w.put("0");           // 'a' (97): length 1
    w.put("11 1111111");  // 19: 138 zeros (98..235)
    w.put("11 0001001");  // 19: 20 zeros (236..255)
    w.put("0");           // 256: length 1
    w.put("11 1111111");  // 19: 138 zeros (257..394)
    w.put("11 1111111");  // 19: 138 more, cut at entry 404
    // Main codes: 'a' = 0, 256 = 1.
    w.put("0 0 1 00");  // a a, end of block, end of entry
    Decoder run;
    run.io.maxRead = 16;
    EXPECT_EQ(run.unpack(w, 2), "aa");
}

TEST(Unpacker, HeaderWriterLayout) {
    // The helper's layout: 0 0, twenty 0101, then one 5-bit code per length or run.
    LzTables t;
    t.main[0] = 1;
    BitWriter w;
    writeLzBlockHeader(w, t);
    BitWriter want;
    want.put("0 0");
    for (int i = 0; i < 20; i++) want.put("0101");
    want.put("00001");                   // [0] = 1
    want.put("10011 1111111");           // 138 zeros
    want.put("10011 1111111");           // 138 zeros
    want.put("10011 1110100");           // 11 + 116 = 127 zeros (404 in all)
    EXPECT_EQ(w.bytes, want.bytes);
}

struct PathCase {
    const char* what;
    const char* bits;  // after the fixture header
    std::string want;
};

TEST(Unpacker, LzPaths) {
    Expect abab, rep, last, adj, period3;
    abab.lit("ab").copy(2, 2);
    period3.lit("abc").copy(2, 3).copy(14, 3);
    rep.lit("abcab").copy(2, 1).copy(2, 2).copy(2, 3).copy(2, 5).copy(5, 1).copy(4, 5).copy(2, 5).copy(3, 2);
    last.lit("ab").copy(2, 2).copy(2, 2);
    const PathCase cases[] = {
        {"literals", "0001 0010 0011 0000", std::string("abc\0", 4)},
        {"short match 263, distance 2", "0001 0010 1010 01", abab.s},
        {"short match 264, distance 5..8", "0001 0010 0011 0001 0010 1011 00", "abcabab"},
        {"length slot 0 (3), distance 1", "0001 1100 000", "aaaa"},
        {"distance 1 repeats the last byte", "0010 1101 000", "bbbbb"},
        {"length slot 9 with extra bit 1 (14), distance 4", "0001 0010 0011 0001 1110 1 001",
         "abcaabcaabcaabcaab"},
        {"code 258 before any match writes nothing", "0001 0110 0010", "ab"},
        {"a repeat before any match has distance 0: the window's bytes stay", "0001 0111 00000",
         std::string("a\0\0", 3)},
        {"repeat of distance 3, length 14 (slot 10, extra bit 0)", "0001 0010 0011 1010 10 0111 01010 0",
         period3.s},
        {"code 258 repeats length and distance", "0001 0010 1010 01 0110", last.s},
        // recent distances after each match: (1) (2,1) (3,2,1) (5,3,2,1); 262 takes
        // the oldest: (1,5,3,2); 260 the second: (5,1,3,2); 259 the newest; 262: (2,5,1,3)
        {"repeat distances rotate",
         "0001 0010 0011 0001 0010  1010 00  1010 01  1010 10  1011 00"
         "  1001 00011  1000 00010  0111 00000  1001 00001",
         rep.s},
    };
    for (const PathCase& c : cases) {
        BitWriter w = withHeader();
        w.put(c.bits);
        w.put(kEndOfEntry);
        Decoder run;
        EXPECT_EQ(run.unpack(w, c.want.size()), c.want) << c.what;
    }
}

}  // namespace

namespace {

// Writes a match with the fixture tables: code 298 (length 227 + 5 bits) or
// 271 (length 3), then a distance slot with its extra bits.
void writeLiteral(BitWriter& w, char c) {
    static const LzTables t = fixtureTables();
    static const CanonicalCode main(t.main);
    main.write(w, static_cast<uint8_t>(c));
}

TEST(Unpacker, HeaderWithRepeatCodesAndClippedRun) {
    BitWriter w;
    w.put("0 0");
    // Code-length table: [2]=1, 1111 1011 = 11+2 zeros (3..15), [16]=2, [17]=0, [18]=0, [19]=2.
    w.put("0000 0000 0001 1111 1011 0010 0000 0000 0010");
    // Code-length codes: 2 -> 0, 16 -> 10, 19 -> 11.
    w.put("11 1010110");  // 97 zeros
    w.put("0");           // 'a' = 2
    w.put("10 000");      // 16: repeat the previous length 3 times ('b' 'c' 'd')
    w.put("11 1111111");  // 138 zeros (101..238)
    w.put("11 0000110");  // 17 zeros (239..255)
    w.put("11 1111111");  // 138 zeros (256..393)
    w.put("11 0000000");  // 11 zeros, cut at 404
    w.put("00 01 10 11");  // a b c d (the table has no end-of-block code)
    Decoder run;
    EXPECT_EQ(run.unpack(w, 4), "abcd");
}

TEST(Unpacker, RepeatCodeAsFirstLengthIsDamage) {
    BitWriter w;
    w.put("0 0");
    for (int i = 0; i < 20; i++) w.put("0101");
    w.put("10000 000");  // code 16 at entry 0: nothing to repeat
    w.put("00001 00001 00001");
    Decoder run;
    EXPECT_EQ(run.unpack(w, 10), "");
}

TEST(Unpacker, LowOffsetRepeatCode) {
    // 64 literals, then slot-10 matches (distance 33 + low offset, no other bits).
    std::mt19937 rng(3);
    const char alphabet[] = {'\0', 'a', 'b', 'c'};
    BitWriter w = withHeader();
    Expect e;
    for (int i = 0; i < 64; i++) {
        char c = alphabet[rng() % 4];
        writeLiteral(w, c);
        e.lit(std::string(1, c));
    }
    w.put("1100 011 00011");  // length 3, slot 10, low offset 3: distance 36
    e.copy(3, 36);
    w.put("1100 011 10000");  // low-offset code 16: last offset (3) now and for the next 15
    e.copy(3, 36);
    for (int i = 0; i < 15; i++) {
        w.put("1100 011");  // no low-offset code read
        e.copy(3, 36);
    }
    w.put("1100 011 00101");  // the 16th reads a code again: 5, distance 38
    e.copy(3, 38);
    w.put(kEndOfEntry);
    Decoder run;
    EXPECT_EQ(run.unpack(w, e.s.size()), e.s);
}

TEST(Unpacker, FarDistancesLengthenMatches) {
    BitWriter w = withHeader();
    w.put("0001");  // 'a'
    uint64_t size = 1;
    for (int i = 0; i < 1017; i++) {
        w.put("1111 11111 000");  // length 227 + 31 = 258, distance 1
        size += 258;
    }
    // Slot 25: 6145 + 7 high bits << 4 + low offset; slot 35: 196609 + 12 high bits << 4 + low.
    w.put("1100 100 1111111 01110");       // distance 8191: length 3
    w.put("1100 100 1111111 01111");       // distance 8192: length 4
    w.put("1100 110 111111111111 01110");  // distance 262143: length 4
    w.put("1100 110 111111111111 01111");  // distance 262144: length 5
    size += 3 + 4 + 4 + 5;
    w.put(kEndOfEntry);
    Decoder run;
    std::string out = run.unpack(w, size + 100);
    EXPECT_EQ(out.size(), size);
    EXPECT_EQ(out, std::string(size, 'a'));
}

// A stream of random literals and matches, and the bytes it decodes to,
// written side by side.
struct VariedStream {
    std::mt19937 rng;
    BitWriter w = withHeader();
    Expect e;
    explicit VariedStream(unsigned seed) : rng(seed) {}
    void literals(int count) {
        static const char alphabet[] = {'\0', 'a', 'b', 'c'};
        for (int i = 0; i < count; i++) {
            char c = alphabet[rng() % 4];
            writeLiteral(w, c);
            e.lit(std::string(1, c));
        }
    }
};

TEST(Unpacker, MatchesAcrossTheWindowEnd) {
    // More than 4 MB of varied data, then matches whose source and
    // destination cross the end of the window.
    VariedStream v(11);
    BitWriter& w = v.w;
    Expect& e = v.e;
    v.literals(40);
    while (e.s.size() < Unpacker::kWindowSize - 300) {
        uint32_t extra = v.rng() % 8;  // slot 8: distance 17 + extra
        w.put("1111 11111 010");
        w.put(extra, 3);
        e.copy(258, 17 + extra);
        v.literals(3);
    }
    for (int i = 0; i < 6; i++) {
        // Long matches (slot 59: 3932161 + 14 high bits << 4 + low offset).
        uint32_t high = v.rng() % 16384, low = v.rng() % 16;
        w.put("1111 11111 111");
        w.put(high, 14);
        w.put(low, 5);
        e.copy(258 + 2, 3932161 + (high << 4) + low);
        v.literals(50);
    }
    w.put(kEndOfEntry);
    ASSERT_GT(e.s.size(), Unpacker::kWindowSize);
    Decoder run;
    run.io.maxRead = 4096;
    std::string out = run.unpack(w, e.s.size());
    ASSERT_EQ(out.size(), e.s.size());
    EXPECT_TRUE(out == e.s);
    EXPECT_GT(run.io.writes, 1);  // written out when the window filled, not only at the end
}

// A match is copied in whole 16-byte chunks that run past its end; the bytes
// there are the oldest of the window, which a match from nearly a window
// back reads next. They must come through unchanged.
TEST(Unpacker, ChunkedCopyKeepsTheOldestBytes) {
    VariedStream v(5);
    BitWriter& w = v.w;
    Expect& e = v.e;
    while (e.s.size() < Unpacker::kWindowSize + 1000) {
        v.literals(5);
        if (e.s.size() > 40) {
            w.put("1111 11111 010 000");  // 258 bytes from distance 17
            e.copy(258, 17);
        }
    }
    w.put("1100 010 000");  // 3 bytes from distance 17: one chunk spills 29 bytes
    e.copy(3, 17);
    // 3 + 2 bytes from distance 3932161 + (16383 << 4) + 10 = 4 MB - 5, which
    // starts 5 bytes past the end of the last match.
    w.put("1100 111 11111111111111 01010");
    e.copy(5, Unpacker::kWindowSize - 5);
    w.put(kEndOfEntry);
    Decoder run;
    std::string out = run.unpack(w, e.s.size());
    ASSERT_EQ(out.size(), e.s.size());
    EXPECT_TRUE(out.compare(out.size() - 8, 8, e.s, e.s.size() - 8, 8) == 0);
    EXPECT_TRUE(out == e.s);
}

// A 260-byte match when exactly 260 bytes of the window are free would put
// the write position back onto the first unwritten byte, and the whole
// window would read as written. The window goes out before such a match.
TEST(Unpacker, MatchThatWouldFillTheWindowExactly) {
    BitWriter w = withHeader();
    w.put("0001");  // 'a'
    uint64_t size = 1;
    for (int i = 0; i < 16255; i++) w.put("1111 11111 000");  // 258 bytes, distance 1
    size += 16255 * 258;
    w.put("1111 11010 000");  // 227 + 26 = 253 bytes
    size += 253;
    ASSERT_EQ(size, Unpacker::kWindowSize - 260);
    w.put("1111 11111 111 00000000000000 00000");  // 258 + 2 bytes from distance 3932161
    w.put("0010");                                // 'b'
    w.put(kEndOfEntry);
    Decoder run;
    std::string out = run.unpack(w, Unpacker::kWindowSize + 1);
    ASSERT_EQ(out.size(), Unpacker::kWindowSize + 1);
    EXPECT_EQ(out.find_first_not_of('a'), Unpacker::kWindowSize);
}

TEST(Unpacker, SizeLimitsTruncationAndVersions) {
    struct Case {
        const char* what;
        const char* bits;
        uint64_t expected;
        int version;
        std::string want;
    } cases[] = {
        {"more decoded than expected: cut", "0001 0010 0011 0100 00", 2, 29, "ab"},
        {"version 36 decodes", "0001 0010 0011 0100 00", 3, 36, "abc"},
        {"other versions do nothing", "0001 0010 0011 0100 00", 3, 20, ""},
        {"no end-of-block: what was decoded, limited", "0001 0010 0011", 3, 29, "abc"},
    };
    for (const Case& c : cases) {
        BitWriter w = withHeader();
        w.put(c.bits);
        Decoder run;
        EXPECT_EQ(run.unpack(w, c.expected, false, c.version), c.want) << c.what;
    }

    // Past the end of the data the bits read as zero (code 0000, literal 0)
    // and decoding stops at the first symbol that starts after the last
    // byte, however many literals a run would otherwise take at once.
    for (int padding = 0; padding < 40; padding += 13) {
        BitWriter w = withHeader();
        w.put("0001 0010 0011");
        for (int i = 0; i < padding; i++) w.put("0011");
        uint64_t symbolsFrom = w.bitCount - 12 - 4 * padding;
        uint64_t symbols = (8 * (w.bytes.size() + 1) - symbolsFrom + 3) / 4;
        Decoder run;
        std::string out = run.unpack(w, 100000);
        EXPECT_EQ(out.substr(0, 3 + padding), "abc" + std::string(padding, 'c')) << padding;
        EXPECT_EQ(out.size(), symbols) << padding;
    }

    Decoder failing;
    failing.io.failRead = true;
    EXPECT_EQ(failing.unpack(withHeader(), 10), "");
}

TEST(Unpacker, BlocksAndSolidEntries) {
    LzTables second;  // 'c' = 0, 256 = 1
    second.main['c'] = 1;
    second.main[256] = 1;

    {  // A new block in the middle of an entry (256, then 1), absolute lengths.
        BitWriter w = withHeader();
        w.put("0001 0100 1");
        writeLzBlockHeader(w, second);
        w.put("0 0 1 00");
        Decoder run;
        EXPECT_EQ(run.unpack(w, 10), "acc");
    }
    {  // Lengths as changes to the previous block's (bit 14): the fixture tables again.
        BitWriter w;
        writeLzBlockHeader(w, second);
        w.put("0 1 1");  // c, end of block, new block
        writeLzBlockHeader(w, fixtureTables(), true, second.all());
        w.put("0001 0010");
        w.put(kEndOfEntry);
        Decoder run;
        EXPECT_EQ(run.unpack(w, 10), "cab");
    }
    {  // Solid: 0 0 keeps the tables; the next entry has no header and sees the window.
        Decoder run;
        BitWriter first = withHeader();
        first.put("0001 0010 0011 0100 00");
        EXPECT_EQ(run.unpack(first, 3), "abc");
        BitWriter next;
        next.put("0001 1010 10 0100 00");  // a, short match distance 3 ("bc")
        EXPECT_EQ(run.unpack(next, 3, true), "abc");
    }
    {  // Solid: 0 1 asks for a header at the start of the next entry.
        Decoder run;
        BitWriter first = withHeader();
        first.put("0001 0100 01");
        EXPECT_EQ(run.unpack(first, 1), "a");
        BitWriter next;
        writeLzBlockHeader(next, second);
        next.put("0 1 00");
        EXPECT_EQ(run.unpack(next, 1, true), "c");
    }
    {  // A non-solid entry starts over: a header is read even when tables were valid.
        Decoder run;
        BitWriter first = withHeader();
        first.put("0001 0100 00");
        EXPECT_EQ(run.unpack(first, 1), "a");
        BitWriter next;
        writeLzBlockHeader(next, second);
        next.put("0 1 00");
        EXPECT_EQ(run.unpack(next, 1, false), "c");
    }
}

}  // namespace
