#include "crypt/aes.h"
#include "crypt/aes_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/crypt_test_util.h"

namespace {

// Runs each test once on the table code and once on the AES instructions
// (when the processor has them); objects pick their path in prepare().
class AesPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam() && !aesHardwareAvailable()) GTEST_SKIP() << "no AES instructions on this processor";
        old = aesAllowHardware(GetParam());
    }
    void TearDown() override { aesAllowHardware(old); }
    bool old = true;
};

// SP 800-38A F.2.1 / F.2.2, CBC-AES128.
const char* const sp80038aKey = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const sp80038aIv = "000102030405060708090a0b0c0d0e0f";
const char* const sp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* const sp80038aCipher =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";

std::vector<uint8_t> decryptAll(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                std::vector<uint8_t> data) {
    AesDecryptor d;
    d.prepare(key.data(), iv.data());
    d.decryptInPlace(data.data(), int64_t(data.size()));
    return data;
}

std::vector<uint8_t> encryptAll(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                std::vector<uint8_t> data) {
    AesEncryptor e;
    e.prepare(key.data(), iv.data());
    e.encryptInPlace(data.data(), int64_t(data.size()));
    return data;
}

}  // namespace

TEST_P(AesPaths, KnownAnswers) {
    // FIPS-197 C.1: one block with a zero vector is the bare cipher.
    auto key = fromHex("000102030405060708090a0b0c0d0e0f");
    std::vector<uint8_t> zero(16, 0);
    EXPECT_EQ(toHex(encryptAll(key, zero, fromHex("00112233445566778899aabbccddeeff"))),
              "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(toHex(decryptAll(key, zero, fromHex("69c4e0d86a7b0430d8cdb78070b4c55a"))),
              "00112233445566778899aabbccddeeff");

    auto k = fromHex(sp80038aKey), iv = fromHex(sp80038aIv);
    EXPECT_EQ(toHex(encryptAll(k, iv, fromHex(sp80038aPlain))), sp80038aCipher);
    EXPECT_EQ(toHex(decryptAll(k, iv, fromHex(sp80038aCipher))), sp80038aPlain);
}

// The chain continues across calls however the data is cut, separate output
// equals in place, and the bytes after the last whole block stay untouched
// (a 20-byte request decrypts one block and leaves 4 bytes).
TEST_P(AesPaths, ChainingAcrossCallsAndPartialBlocks) {
    auto k = fromHex(sp80038aKey), iv = fromHex(sp80038aIv);
    auto cipher = fromHex(sp80038aCipher);
    auto plain = fromHex(sp80038aPlain);

    AesDecryptor d;
    d.prepare(k.data(), iv.data());
    std::vector<uint8_t> out(cipher.size(), 0xEE);
    EXPECT_EQ(d.decryptBlocks(cipher.data(), 20, out.data()), 16);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), std::vector<uint8_t>(plain.begin(), plain.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 16, out.end()), std::vector<uint8_t>(out.size() - 16, 0xEE));
    // Nothing to do: no effect on the chain, which the next call continues.
    EXPECT_EQ(d.decryptBlocks(cipher.data(), 0, out.data()), 0);
    EXPECT_EQ(d.decryptBlocks(cipher.data(), -1, out.data()), 0);
    EXPECT_EQ(d.decryptBlocks(nullptr, 32, out.data()), 0);
    EXPECT_EQ(d.decryptBlocks(cipher.data(), 15, out.data()), 0);
    EXPECT_EQ(d.decryptBlocks(cipher.data() + 16, 48, out.data() + 16), 48);
    EXPECT_EQ(out, plain);

    // A wiped decryptor has no key left: the same blocks no longer decrypt.
    d.wipe();
    std::vector<uint8_t> after(cipher.size());
    EXPECT_EQ(d.decryptBlocks(cipher.data(), 64, after.data()), 64);
    EXPECT_NE(after, plain);

    AesEncryptor e;
    e.prepare(k.data(), iv.data());
    std::vector<uint8_t> enc(plain.size());
    EXPECT_EQ(e.encryptBlocks(plain.data(), 16, enc.data()), 16);
    EXPECT_EQ(e.encryptBlocks(plain.data() + 16, 48, enc.data() + 16), 48);
    EXPECT_EQ(toHex(enc), sp80038aCipher);
}

// Long runs exercise the interleaved blocks of the instruction path and its
// tail; both directions must invert each other at every length.
TEST_P(AesPaths, RoundTripOfManyLengths) {
    std::vector<uint8_t> key(16), iv(16);
    for (int i = 0; i < 16; i++) key[i] = uint8_t(i * 29 + 1), iv[i] = uint8_t(200 - i);
    std::vector<uint8_t> data(16 * 37);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 131 + (i >> 5));
    for (size_t blocks : {1u, 3u, 4u, 5u, 8u, 9u, 37u}) {
        std::vector<uint8_t> part(data.begin(), data.begin() + 16 * blocks);
        auto cipher = encryptAll(key, iv, part);
        EXPECT_NE(cipher, part);
        EXPECT_EQ(decryptAll(key, iv, cipher), part) << blocks << " blocks";
    }
}

INSTANTIATE_TEST_SUITE_P(Crypt, AesPaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Instructions" : "Tables"; });

// The two paths agree on random-looking data, whichever of them encrypted it.
TEST(Aes, TablesAndInstructionsAgree) {
    if (!aesHardwareAvailable()) GTEST_SKIP() << "no AES instructions on this processor";
    std::vector<uint8_t> key(16), iv(16), data(16 * 21);
    uint32_t x = 12345;
    auto next = [&] { return uint8_t((x = x * 1103515245u + 12345u) >> 24); };
    for (auto& b : key) b = next();
    for (auto& b : iv) b = next();
    for (auto& b : data) b = next();
    bool old = aesAllowHardware(true);
    auto viaInstructions = encryptAll(key, iv, data);
    aesAllowHardware(false);
    auto viaTables = encryptAll(key, iv, data);
    EXPECT_EQ(viaInstructions, viaTables);
    EXPECT_EQ(decryptAll(key, iv, viaInstructions), data);
    aesAllowHardware(old);
}

// The tables are computed when first used: they must hold the published
// S-box, its inverse, the round constants and the column products.
TEST(Aes, ComputedTablesMatchThePublishedOnes) {
    const char* const publishedSbox =
        "637c777bf26b6fc53001672bfed7ab76ca82c97dfa5947f0add4a2af9ca472c0"
        "b7fd9326363ff7cc34a5e5f171d8311504c723c31896059a071280e2eb27b275"
        "09832c1a1b6e5aa0523bd6b329e32f8453d100ed20fcb15b6acbbe394a4c58cf"
        "d0efaafb434d338545f9027f503c9fa851a3408f929d38f5bcb6da2110fff3d2"
        "cd0c13ec5f974417c4a77e3d645d197360814fdc222a908846eeb814de5e0bdb"
        "e0323a0a4906245cc2d3ac629195e479e7c8376d8dd54ea96c56f4ea657aae08"
        "ba78252e1ca6b4c6e8dd741f4bbd8b8a703eb5664803f60e613557b986c11d9e"
        "e1f8981169d98e949b1e87e9ce5528df8ca1890dbfe6426841992d0fb054bb16";
    const std::vector<uint8_t> sbox = fromHex(publishedSbox);
    const AesTables& tables = aesTables();
    ASSERT_EQ(&tables, &aesTables());
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(tables.sbox[i], sbox[i]) << i;
        ASSERT_EQ(tables.inverseSbox[sbox[i]], i) << i;
    }
    const uint8_t roundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
    EXPECT_EQ(0, std::memcmp(tables.roundConstant, roundConstants, sizeof roundConstants));
    // S(0x00) = 0x63 through MixColumns (2, 1, 1, 3); InvS(0x00) = 0x52 through (0E, 09, 0D, 0B).
    EXPECT_EQ(tables.enc[0][0x00], 0xA56363C6u);
    EXPECT_EQ(tables.enc[1][0x00], 0x6363C6A5u);
    EXPECT_EQ(tables.dec[0][0x00], 0x50A7F451u);
    EXPECT_EQ(tables.dec[3][0x00], 0x5150A7F4u);
}
