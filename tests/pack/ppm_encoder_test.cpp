// Round trips through the writer's PPM encoder and the decoder's PpmModel,
// without the Unpacker: the stream is read back value by value with the
// escape codes the encoder uses.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pack/ppm_encoder.h"
#include "support/recording_services.h"
#include "unpack/ppm_model.h"

namespace {

// Hands the packed bytes to PpmModel through a plain function and context pointer, so the
// ByteSource has to stay alive while the model reads from it.
struct ByteSource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    static int read(void* self) {
        auto* s = static_cast<ByteSource*>(self);
        // Past the end it still returns 0 and advances pos. A decoder that reads beyond the coded
        // bytes then leaves pos above the packed size, which roundTrip's position check reports.
        return s->pos < s->size ? s->data[s->pos++] : (s->pos++, 0);
    }
    PpmByteSource source() { return PpmByteSource{read, this}; }
};

// Decodes one entry written by PpmEncoder (escape, 1 = the escape byte;
// escape, 2 = the end). Copies are expanded from the output so far.
bool decodeEntry(PpmModel& model, ByteSource& in, uint8_t& escape, std::vector<uint8_t>& out) {
    // Each block start reads its header from the same ByteSource and may replace the escape byte;
    // BlocksAndCopiesInOneEntry checks this with 200.
    if (!model.startPpmBlock(in.source(), escape)) return false;
    for (;;) {
        int c = model.decodePpmChar();
        if (c < 0) return false;
        if (c != escape) {
            out.push_back(static_cast<uint8_t>(c));
            continue;
        }
        // The code after an escape selects the action: 0 starts a new block, 2 ends the entry, 3
        // and read errors fail, 4 is a long copy, 5 a run, and any other value stands for the
        // escape byte itself.
        int e = model.decodePpmChar();
        if (e == 2) return true;
        if (e == 0) {
            if (!model.startPpmBlock(in.source(), escape)) return false;
        } else if (e == 5) {
            int v = model.decodePpmChar();
            if (v < 0 || out.empty()) return false;
            // A run repeats the last byte v + 4 times, so a byte of 255 gives the 259 bytes that
            // encodeCopy(1, 259) asks for. There must already be output to repeat.
            for (int i = 0; i < v + 4; i++) out.push_back(out.back());
        } else if (e == 4) {
            int b[4];
            for (int& x : b)
                if ((x = model.decodePpmChar()) < 0) return false;
            // Three bytes give the distance less 2, and the fourth gives the length less 32. For
            // encodeCopy(1000, 287) they hold 998 and 255. Bytes are copied one at a time, so a
            // copy may overlap its own output.
            size_t distance = (size_t(b[0]) << 16 | b[1] << 8 | b[2]) + 2;
            // A distance reaching before the first output byte is refused rather than indexed.
            if (distance > out.size()) return false;
            for (int i = 0; i < b[3] + 32; i++) out.push_back(out[out.size() - distance]);
        } else if (e < 0 || e == 3) {
            return false;
        } else {
            out.push_back(escape);
        }
    }
}

// Joins words picked with a fixed seed, so every call gives the same text. The final resize may
// cut the last word.
std::vector<uint8_t> textSample(size_t size) {
    static const char* words[] = {"the ",     "archive ", "installer ", "model ",  "context ", "of ",
                                  "and ",     "file ",    "destination ", "folder ", "\n",     "is ",
                                  "a ",       "with ",    "PPM ",     "order ",    "memory ",  ", "};
    std::mt19937 rng(7);
    std::vector<uint8_t> v;
    while (v.size() < size) {
        const char* w = words[rng() % (sizeof words / sizeof *words)];
        v.insert(v.end(), w, w + std::strlen(w));
    }
    v.resize(size);
    return v;
}

// Uniform bytes from the given seed; they leave the model almost nothing to predict.
std::vector<uint8_t> randomSample(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Byte structure like an executable: small integers, zero runs, repeats.
std::vector<uint8_t> binarySample(size_t size) {
    std::mt19937 rng(3);
    std::vector<uint8_t> v;
    while (v.size() < size) {
        switch (rng() % 4) {
            case 0: v.insert(v.end(), rng() % 40, 0); break;
            case 1:
                for (int i = 0; i < 16; i++) v.push_back(static_cast<uint8_t>(rng() % 16));
                break;
            case 2:
                // Repeats start only after 64 bytes. Since from is below size - 32, the 32 bytes
                // copied are already present.
                if (v.size() > 64) {
                    size_t from = rng() % (v.size() - 32);
                    for (int i = 0; i < 32; i++) v.push_back(v[from + i]);
                }
                break;
            default: v.push_back(static_cast<uint8_t>(rng())); break;
        }
    }
    v.resize(size);
    return v;
}

// Packs with compressPpm and decodes with a fresh model. It checks the bytes, their count, and
// that the decoder consumed exactly the packed stream. When asked, it reports how often the model
// restarted.
void roundTrip(const std::vector<uint8_t>& data, const PpmEncoderOptions& options, const char* label,
               uint32_t* restarts = nullptr) {
    GrowArray<uint8_t> packed;
    compressPpm(data.data(), data.size(), options, packed);
    PpmModel model;
    ByteSource in{packed.data(), packed.size()};
    // Starts at 2, the escape a fixed-escape stream uses; a block header may change it.
    uint8_t escape = 2;
    std::vector<uint8_t> out;
    ASSERT_TRUE(decodeEntry(model, in, escape, out)) << label;
    EXPECT_EQ(in.pos, packed.size()) << label << ": the decoder reads exactly the coded bytes";
    ASSERT_EQ(out.size(), data.size()) << label;
    EXPECT_TRUE(out == data) << label;
    if (restarts) *restarts = model.restarts();
}

TEST(PpmRoundTrip, DataClassesOrdersAndMemorySizes) {
    TestRun run;
    struct Case {
        const char* label;
        std::vector<uint8_t> data;
        int order, memoryMb;
    };
    std::vector<Case> cases = {
        {"empty", {}, 6, 1},
        {"one byte", {'x'}, 2, 1},
        {"escape byte only", std::vector<uint8_t>(50, 2), 4, 1},
        {"text order 2", textSample(60000), 2, 1},
        {"text order 6", textSample(60000), 6, 4},
        {"text order 16", textSample(60000), 16, 1},
        {"text order 64", textSample(60000), 64, 2},
        {"random", randomSample(50000, 1), 8, 1},
        {"binary order 3", binarySample(80000), 3, 1},
        {"binary order 25", binarySample(80000), 25, 8},
        {"all zero", std::vector<uint8_t>(200000, 0), 6, 1},
    };
    // The third option turns on escape choice, so each case may settle on an escape byte other
    // than 2.
    for (auto& c : cases) roundTrip(c.data, PpmEncoderOptions{c.order, c.memoryMb, true}, c.label);
    // Without escape choice the data's own escape bytes (2) are sent doubled.
    roundTrip(binarySample(30000), PpmEncoderOptions{5, 1, false}, "fixed escape");
}

TEST(PpmRoundTrip, SmallMemoryFillsAndRestarts) {
    TestRun run;
    uint32_t restarts = 0;
    // 1 MB at a high order fills after some 100 KB of random data.
    std::vector<uint8_t> data = randomSample(250000, 5);
    std::vector<uint8_t> text = textSample(100000);
    data.insert(data.end(), text.begin(), text.end());
    roundTrip(data, PpmEncoderOptions{64, 1, true}, "restart", &restarts);
    // The random prefix fills the 1 MB model more than once, so the decoder must follow at least
    // two restarts to get the text back.
    EXPECT_GE(restarts, 2u);
}

TEST(PpmRoundTrip, SolidEntriesContinueTheModel) {
    TestRun run;
    PpmCompressor compressor(PpmEncoderOptions{8, 2, true});
    std::vector<std::vector<uint8_t>> entries = {textSample(20000), binarySample(20000), textSample(5000), {}};
    std::vector<GrowArray<uint8_t>> packed(entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        uint8_t method, version;
        // The first entry starts the model afresh; every later one passes true to continue it.
        ASSERT_TRUE(compressor.compress(entries[i].data(), entries[i].size(), i != 0, packed[i], method, version));
        EXPECT_EQ(version, 29);
    }
    // The continuation entries start without the restart bit.
    for (size_t i = 1; i < entries.size(); i++) EXPECT_EQ(packed[i][0] & 0xA0, 0x80) << i;
    // One model serves every entry, so each continuation decodes with the statistics its
    // predecessors left.
    PpmModel model;
    uint8_t escape = 2;
    for (size_t i = 0; i < entries.size(); i++) {
        ByteSource in{packed[i].data(), packed[i].size()};
        std::vector<uint8_t> out;
        ASSERT_TRUE(decodeEntry(model, in, escape, out)) << i;
        EXPECT_TRUE(out == entries[i]) << i;
    }
}

TEST(PpmRoundTrip, BlocksAndCopiesInOneEntry) {
    TestRun run;
    std::vector<uint8_t> a = textSample(3000), b = binarySample(3000);
    GrowArray<uint8_t> packed;
    PpmEncoder encoder;
    encoder.startBlock(packed, true, 5, 1, 'Q');
    encoder.encodeData(a.data(), a.size());
    // A run of 259 at distance 1 and a copy of 287 at distance 1000 are the largest that one
    // length byte can hold, with 255 + 4 and 255 + 32.
    ASSERT_TRUE(encoder.encodeCopy(1, 259));
    ASSERT_TRUE(encoder.encodeCopy(1000, 287));
    // Lengths below the decoder's minimums, 4 for a run and 32 for a copy, are refused.
    EXPECT_FALSE(encoder.encodeCopy(1, 3));
    EXPECT_FALSE(encoder.encodeCopy(5, 31));
    encoder.endBlock();
    // A continuation block, then a restart block with another order.
    encoder.startBlock(packed, false, 0, 0, 200);
    encoder.encodeData(b.data(), b.size());
    encoder.endBlock();
    encoder.startBlock(packed, true, 40, 1);
    encoder.encodeData(a.data(), 100);
    encoder.endEntry();

    std::vector<uint8_t> expect = a;
    // The run repeats the last byte of a, because that is the byte before it.
    expect.insert(expect.end(), 259, a.back());
    // Built one byte at a time, the same way decodeEntry expands the 287-byte copy.
    for (int i = 0; i < 287; i++) expect.push_back(expect[expect.size() - 1000]);
    expect.insert(expect.end(), b.begin(), b.end());
    expect.insert(expect.end(), a.begin(), a.begin() + 100);

    PpmModel model;
    ByteSource in{packed.data(), packed.size()};
    uint8_t escape = 2;
    std::vector<uint8_t> out;
    ASSERT_TRUE(decodeEntry(model, in, escape, out));
    // The escape from the continuation block is still in force at the end of the entry, and the
    // order is the one the last restart block stated.
    EXPECT_EQ(escape, 200);
    EXPECT_EQ(model.order(), 40);
    EXPECT_TRUE(out == expect);
}

TEST(PpmRoundTrip, OrdersTheBlockStartCanState) {
    struct Case {
        // Up to 16 the code is the order less 1, and 1 is raised to 2. Above 16 only steps of 3
        // are stated: 22 gives 15 + (22 - 16) / 3 = 17. A wish is rounded down to such a step, so
        // 21 becomes 19, and 99 is capped at 64, code 31.
        int wish, order, code;
    } cases[] = {{1, 2, 1}, {2, 2, 1}, {16, 16, 15}, {17, 16, 15}, {18, 16, 15},
                 {19, 19, 16}, {21, 19, 16}, {22, 22, 17}, {64, 64, 31}, {99, 64, 31}};
    for (auto& c : cases) {
        EXPECT_EQ(PpmEncoder::representableOrder(c.wish), c.order) << c.wish;
        EXPECT_EQ(PpmEncoder::orderCode(c.wish), c.code) << c.wish;
    }
}

}  // namespace
