#include "crypt/sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/crypt_test_util.h"

namespace {

std::string digestHex(const std::string& text) {
    uint8_t digest[20];
    sha1Digest(text.data(), text.size(), digest);
    return toHex(digest, 20);
}

std::string wordsHex(const uint32_t words[5]) {
    uint8_t bytes[20];
    for (int i = 0; i < 5; i++)
        for (int b = 0; b < 4; b++) bytes[4 * i + b] = uint8_t(words[i] >> (24 - 8 * b));
    return toHex(bytes, 20);
}

// Every test runs on the portable code and on the SHA instructions (when the
// processor has them).
class Sha1Paths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !sha1HardwareAvailable()) GTEST_SKIP() << "no SHA instructions on this processor";
        old = sha1AllowHardware(GetParam());
    }
    void TearDown() override { sha1AllowHardware(old); }
    bool old = true;
};

}  // namespace

TEST_P(Sha1Paths, StandardVectors) {
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) EXPECT_EQ(digestHex(c.text), c.digest) << c.text.size() << " bytes";
}

// Padding crosses a block boundary at 56 bytes: lengths around it, fed whole
// and in uneven pieces, must agree.
TEST_P(Sha1Paths, PiecewiseFeedingMatchesWhole) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + 3);
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        uint8_t whole[20];
        sha1Digest(data.data(), length, whole);
        for (size_t piece : {1u, 3u, 17u, 64u, 100u}) {
            std::vector<uint8_t> copy(data.begin(), data.begin() + length);
            Sha1State s;
            sha1Init(s);
            for (size_t at = 0; at < length; at += piece) sha1Update(s, copy.data() + at, std::min(piece, length - at), true);
            uint32_t words[5];
            sha1Final(s, words, true);
            EXPECT_EQ(wordsHex(words), toHex(whole, 20)) << length << " in pieces of " << piece;
        }
    }
}

// Unprotected feeding rewrites the whole blocks it hashes from the caller's
// buffer (here bytes 64..191 of 200), protected feeding leaves them alone;
// the digest is the same either way.
TEST_P(Sha1Paths, UnprotectedFeedingRewritesWholeBlocksOnly) {
    std::vector<uint8_t> original(200);
    for (size_t i = 0; i < original.size(); i++) original[i] = uint8_t(i);

    std::vector<uint8_t> protectedCopy = original, openCopy = original;
    Sha1State a, b;
    sha1Init(a);
    sha1Init(b);
    sha1Update(a, protectedCopy.data(), protectedCopy.size(), true);
    sha1Update(b, openCopy.data(), openCopy.size(), false);
    uint32_t da[5], db[5];
    sha1Final(a, da, true);
    sha1Final(b, db, false);

    EXPECT_EQ(wordsHex(da), wordsHex(db));
    uint8_t standard[20];
    sha1Digest(original.data(), original.size(), standard);
    EXPECT_EQ(wordsHex(da), toHex(standard, 20));
    EXPECT_EQ(protectedCopy, original);
    for (size_t i = 0; i < original.size(); i++) {
        bool inWholeBlock = i >= 64 && i < 192;
        if (!inWholeBlock) {
            EXPECT_EQ(openCopy[i], original[i]) << "byte " << i;
        }
    }
    EXPECT_NE(std::vector<uint8_t>(openCopy.begin() + 64, openCopy.begin() + 128),
              std::vector<uint8_t>(original.begin() + 64, original.begin() + 128));
    EXPECT_NE(std::vector<uint8_t>(openCopy.begin() + 128, openCopy.begin() + 192),
              std::vector<uint8_t>(original.begin() + 128, original.begin() + 192));
}

// What a rewritten block holds: word k is W[64 + k] of its schedule, least
// significant byte first. Checked here against a direct evaluation of the
// schedule recurrence for one block.
TEST_P(Sha1Paths, RewrittenBlockHoldsLastScheduleWords) {
    uint8_t data[128];
    for (int i = 0; i < 128; i++) data[i] = uint8_t(255 - i);
    uint32_t w[80];
    for (int t = 0; t < 16; t++)
        w[t] = uint32_t(data[64 + 4 * t]) << 24 | uint32_t(data[65 + 4 * t]) << 16 | uint32_t(data[66 + 4 * t]) << 8 |
               data[67 + 4 * t];
    for (int t = 16; t < 80; t++) {
        uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
        w[t] = (x << 1) | (x >> 31);
    }

    Sha1State s;
    sha1Init(s);
    sha1Update(s, data, sizeof data, false);  // first block via the buffer, second in place
    for (int k = 0; k < 16; k++) {
        uint32_t stored = uint32_t(data[64 + 4 * k]) | uint32_t(data[65 + 4 * k]) << 8 |
                          uint32_t(data[66 + 4 * k]) << 16 | uint32_t(data[67 + 4 * k]) << 24;
        EXPECT_EQ(stored, w[64 + k]) << "word " << k;
    }
    EXPECT_EQ(data[0], 255);  // the buffered block stays as it was
}

INSTANTIATE_TEST_SUITE_P(Crypt, Sha1Paths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Instructions" : "Portable"; });
