// PPM blocks inside the Unpacker: the escape codes, switching between PPM
// and LZ blocks, and solid continuation. The PPM values come from the
// writer's PPM encoder; the escape codes are sent as raw values so that the
// decoder's reading of them is pinned here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lz_stream_writer.h"
#include "pack/ppm_encoder.h"
#include "unpack/unpacker.h"

namespace {

std::vector<uint8_t> bytesOf(const GrowArray<uint8_t>& a) { return std::vector<uint8_t>(a.data(), a.data() + a.size()); }

struct PpmStream {
    PpmEncoder encoder;
    GrowArray<uint8_t> out;
    explicit PpmStream(int escape = -1) { encoder.startBlock(out, true, 4, 1, escape); }
    PpmStream& values(std::initializer_list<int> v) {
        for (int x : v) encoder.encodeChar(static_cast<uint8_t>(x));
        return *this;
    }
    PpmStream& text(const std::string& s) {
        encoder.encodeData(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        return *this;
    }
};

std::string unpack(const std::vector<uint8_t>& packed, uint64_t expected) {
    MemoryIO io;
    io.packed = packed;
    Unpacker unpacker(io);
    unpacker.init();
    unpacker.expectedSize = expected;
    unpacker.unpackEntry(29, false);
    return io.text();
}

TEST(UnpackerPpm, EscapeCodes) {
    const int esc = 2;  // the escape byte after a reset
    struct Case {
        const char* what;
        std::vector<int> values;  // raw model values after "xy"
        std::string want;
    } cases[] = {
        {"escape, 1: the escape byte itself", {esc, 1, 'z'}, "xy\x02z"},
        {"escape, 4 with 0 0 0 0: 32 bytes from distance 2", {esc, 4, 0, 0, 0, 0},
         "xyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxyxy"},
        {"escape, 5 with 3: 7 bytes from distance 1", {esc, 5, 3}, "xyyyyyyyy"},
        {"escape, other value: the escape byte", {esc, 9, 'z'}, "xy\x02z"},
        {"escape, 2: end of the entry's data", {esc, 2, 'z'}, "xy"},
    };
    for (const Case& c : cases) {
        PpmStream p;
        p.text("xy");
        for (int v : c.values) p.encoder.encodeChar(static_cast<uint8_t>(v));
        p.encoder.endEntry();
        EXPECT_EQ(unpack(bytesOf(p.out), c.want.size() + 10), c.want) << c.what;
    }
}

TEST(UnpackerPpm, NewEscapeByteAndTextRoundTrip) {
    PpmEncoder encoder;
    GrowArray<uint8_t> out;
    encoder.startBlock(out, true, 6, 2, 'q');
    std::string text;
    for (int i = 0; i < 2000; i++) text += "the quick brown fox " + std::to_string(i) + " \x02 q\n";
    encoder.encodeData(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    encoder.endEntry();
    EXPECT_TRUE(unpack(bytesOf(out), text.size()) == text);
}

TEST(UnpackerPpm, SwitchingBetweenPpmAndLz) {
    // PPM "ab", escape, 0, then an LZ block: 'c', end of block + new block
    // (PPM again, continuing the model) "d", end of entry.
    LzTables t;
    t.main['c'] = 2;
    t.main[256] = 2;  // 'c' = 00, 256 = 01
    PpmStream p;
    p.text("ab");
    p.encoder.endBlock();  // escape, 0
    BitWriter w;
    w.bytes = bytesOf(p.out);
    w.bitCount = w.bytes.size() * 8;
    writeLzBlockHeader(w, t);
    w.put("00 01 1");
    w.align();
    GrowArray<uint8_t> more;
    p.encoder.startBlock(more, false, 4, 1);
    p.text("d");
    p.encoder.endEntry();
    std::vector<uint8_t> packed = w.bytes;
    packed.insert(packed.end(), more.data(), more.data() + more.size());
    EXPECT_EQ(unpack(packed, 10), "abcd");
}

TEST(UnpackerPpm, FilterRecordInPpmValues) {
    // Program: INC the output position word, DEC the output size word ([r3 + 28]).
    BitWriter code;
    code.put("0 0110 0 0111 11");
    code.put(0x3C020, 32);
    code.put("0111 0 0110 011 01 00011100 111111");
    std::vector<uint8_t> bytecode = {0};
    bytecode.insert(bytecode.end(), code.bytes.begin(), code.bytes.end());
    for (size_t i = 1; i < bytecode.size(); i++) bytecode[0] ^= bytecode[i];
    BitWriter body;
    body.put("000001 000000 000100");  // new program 0, offset 0, block length 4
    body.put(static_cast<uint32_t>(bytecode.size()), 6);
    for (uint8_t b : bytecode) body.put(b, 8);
    ASSERT_EQ(body.bytes.size(), 13u);

    PpmStream p;
    p.values({2, 3, 0x80 | 0x20 | 6, 13 - 7});  // escape, 3, flags (length code 6), length 13
    for (uint8_t b : body.bytes) p.encoder.encodeChar(b);
    p.text("abcde");
    p.encoder.endEntry();
    EXPECT_EQ(unpack(bytesOf(p.out), 10), "bcde");
}

// A PPM copy can be 287 bytes, more than the 260 bytes the window keeps free.
// Here one starts 270 bytes before the unwritten start of the window: it
// must not overwrite those bytes before they are written out.
TEST(UnpackerPpm, LongCopyNearlyFullWindow) {
    PpmStream p;
    std::string e = "abcdefghijklmnopqrstuvwxyz";
    p.text(e);
    auto copy = [&](uint32_t length, uint32_t distance) {
        for (uint32_t i = 0; i < length; i++) e += e[e.size() - distance];
    };
    while (e.size() + 259 <= Unpacker::kWindowSize - 270) {
        p.values({2, 5, 255});
        copy(259, 1);
    }
    uint32_t rest = Unpacker::kWindowSize - 270 - static_cast<uint32_t>(e.size());
    ASSERT_GE(rest, 4u);
    p.values({2, 5, static_cast<int>(rest - 4)});
    copy(rest, 1);
    p.values({2, 4, 0, 0, 0, 255});  // 287 bytes from distance 2
    copy(287, 2);
    p.text("end");
    e += "end";
    p.encoder.endEntry();
    std::string out = unpack(bytesOf(p.out), e.size());
    ASSERT_EQ(out.size(), e.size());
    EXPECT_EQ(out.substr(0, 26), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(out == e);
}

}  // namespace
