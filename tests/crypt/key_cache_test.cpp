#include "crypt/key_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/crypt_test_util.h"

namespace {

class KeyCacheTest : public ::testing::Test {
protected:
    void SetUp() override { clearKeyCache(); }
    void TearDown() override { clearKeyCache(); }
};

struct Derived {
    std::string key, iv;
};

Derived derived(const char* password, const uint8_t* salt, bool protectInput) {
    uint8_t key[16], iv[16];
    EXPECT_TRUE(deriveKey(password, salt, protectInput, key, iv));
    return {toHex(key, 16), toHex(iv, 16)};
}

const uint8_t salt1[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t salt2[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
const char* const sixty = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH";

}  // namespace

// Pinned values. They were obtained from tests/crypt/derive_reference.py, an
// independent model of the derivation (its own SHA-1 with the block rewriting
// of the unprotected mode, checked against Python's hashlib); the protected
// "password" case was also recomputed with hashlib alone. The C++ results
// matched all of them before they were pinned here.
TEST_F(KeyCacheTest, PinnedDerivations) {
    struct Case {
        const char* password;
        const uint8_t* salt;
        bool protectInput;
        const char* key;
        const char* iv;
    } cases[] = {
        {"password", salt1, true, "413960312dec09cdfb250251fe1be37c", "e32ca60bca0ab1c28908804ee237a3a8"},
        {"Zorvex", nullptr, true, "401ce280a8c773ced99990cd9d7b6359", "bfad61f43af5fe76ad1e3ab9f8249d62"},
        {sixty, salt2, true, "749c0302eda112164423738203353f31", "602ce46de716b4ba4a53018eea14b57a"},
        // 60 characters give 128 bytes of password and salt: the unprotected
        // mode rewrites whole blocks of it and later steps hash those bytes.
        {sixty, salt2, false, "f1765a5f7364b5a58f3bc72ce0f700a6", "60b4eae7cf63385361d8b7b0f8e01a50"},
    };
    for (const Case& c : cases) {
        Derived d = derived(c.password, c.salt, c.protectInput);
        EXPECT_EQ(d.key, c.key) << c.password << " protect=" << c.protectInput;
        EXPECT_EQ(d.iv, c.iv) << c.password << " protect=" << c.protectInput;
    }
}

// Short passwords never give the SHA-1 a whole block to take from the
// caller's buffer, so both modes agree; long ones differ.
TEST_F(KeyCacheTest, ProtectInputMattersOnlyForLongPasswords) {
    EXPECT_EQ(derived("0123456789", salt1, true).key, derived("0123456789", salt1, false).key);
    EXPECT_NE(derived(sixty, salt1, true).key, derived(sixty, salt1, false).key);
}

TEST_F(KeyCacheTest, HitsAndMisses) {
    auto cache = [] { return keyCacheSummary(); };
    Derived first = derived("secret", salt1, true);
    EXPECT_EQ(cache().derivations, 1u);

    // Same request: from the cache, next unchanged.
    Derived again = derived("secret", salt1, true);
    EXPECT_EQ(cache().derivations, 1u);
    EXPECT_EQ(cache().next, 1);
    EXPECT_EQ(again.key, first.key);
    EXPECT_EQ(again.iv, first.iv);

    // Without salt, another protect mode, another salt, another password:
    // each is an entry of its own.
    Derived noSalt = derived("secret", nullptr, true);
    EXPECT_NE(noSalt.key, first.key);
    EXPECT_EQ(cache().derivations, 2u);
    derived("secret", salt1, false);
    EXPECT_EQ(cache().derivations, 3u);
    derived("secret", salt2, true);
    EXPECT_EQ(cache().derivations, 4u);
    EXPECT_EQ(cache().next, 0);
    EXPECT_TRUE(cache().saltPresent[1] == false && cache().protectInput[2] == false);

    derived("secret", nullptr, true);
    derived("secret", salt1, true);
    EXPECT_EQ(cache().derivations, 4u);
}

// Five salts in turn: the fifth replaces entry 0; asking for the first salt
// again derives anew and replaces entry 1.
TEST_F(KeyCacheTest, ReplacesOldestFirst) {
    auto cache = [] { return keyCacheSummary(); };
    uint8_t salts[5][8] = {};
    for (int i = 0; i < 5; i++) salts[i][0] = uint8_t(i + 1);
    Derived firstValue = derived("pw", salts[0], true);
    for (int i = 1; i < 5; i++) derived("pw", salts[i], true);
    EXPECT_EQ(cache().derivations, 5u);
    EXPECT_EQ(cache().firstSaltByte[0], 5);
    EXPECT_EQ(cache().next, 1);

    Derived again = derived("pw", salts[0], true);
    EXPECT_EQ(cache().derivations, 6u);
    EXPECT_EQ(cache().firstSaltByte[1], 1);
    EXPECT_EQ(cache().next, 2);
    EXPECT_EQ(again.key, firstValue.key);

    derived("pw", salts[4], true);  // still in entry 0
    EXPECT_EQ(cache().derivations, 6u);
}

TEST_F(KeyCacheTest, SetupKeyPreparesTheDecryptor) {
    uint8_t plain[32];
    std::memcpy(plain, "sixteen byte blocks, two of them", 32);
    uint8_t data[32];
    std::memcpy(data, plain, sizeof data);
    AesEncryptor encryptor;
    ASSERT_TRUE(setupEncryptionKey(encryptor, "secret", salt1, true));
    encryptor.encryptInPlace(data, sizeof data);

    AesDecryptor decryptor;
    setupKey(decryptor, "secret", salt1, true, false);
    decryptor.decryptInPlace(data, sizeof data);
    EXPECT_EQ(std::memcmp(data, plain, sizeof data), 0);
}

// An empty password or an old-method entry leaves the decryptor as it was
// and derives nothing.
TEST_F(KeyCacheTest, EmptyPasswordAndOldMethodDoNothing) {
    uint8_t data[16];
    std::memcpy(data, "one block, first", 16);
    AesEncryptor encryptor;
    ASSERT_TRUE(setupEncryptionKey(encryptor, "first", salt1, true));
    encryptor.encryptInPlace(data, sizeof data);

    AesDecryptor decryptor;
    setupKey(decryptor, "first", salt1, true, false);
    setupKey(decryptor, "", salt1, true, false);
    setupKey(decryptor, "second", salt1, true, true);
    EXPECT_EQ(keyCacheSummary().derivations, 1u);
    decryptor.decryptInPlace(data, sizeof data);  // still the first key and vector
    EXPECT_EQ(std::memcmp(data, "one block, first", 16), 0);

    uint8_t key[16], iv[16];
    EXPECT_FALSE(deriveKey("", salt1, true, key, iv));
    EXPECT_FALSE(setupEncryptionKey(encryptor, "", salt1, true));
}

// Passwords are cut to 126 characters: 126 and 127 give the same key.
TEST_F(KeyCacheTest, OverlongPasswordIsCut) {
    std::string p126(126, 'x'), p127(127, 'x');
    EXPECT_EQ(derived(p126.c_str(), salt1, true).key, derived(p127.c_str(), salt1, true).key);
    EXPECT_NE(derived(std::string(125, 'x').c_str(), salt1, true).key, derived(p126.c_str(), salt1, true).key);
}
