#include "crypt/key_cache.h"

#include <cstring>

#include "crypt/secure_wipe.h"
#include "crypt/sha1.h"
#include "platform/charset.h"

// The derivation hashes the password's UTF-16 bytes and the salt, followed by
// a 3-byte step counter, 262,144 times into one SHA-1 state. Every 16,384th
// step contributes one byte of the initial vector (the last digest byte of a
// finished copy of the state); the final digest gives the key. With
// protectInput clear the SHA-1 may rewrite whole blocks of the password
// buffer as it goes, and the later steps hash the rewritten bytes: the buffer
// is therefore kept and fed again as it stands, never rebuilt.

namespace {

constexpr uint32_t derivationSteps = 0x40000;
constexpr uint32_t vectorInterval = 0x4000;
// The wide password is cut to this many units so that it always ends within
// a 128-unit buffer.
constexpr size_t maxPasswordUnits = 126;

KeyCache cache;

// A password as the cache keeps it: at most keyPasswordSize - 1 bytes.
void copyPassword(char* destination, const char* password) {
    size_t length = strnlen(password, keyPasswordSize - 1);
    std::memcpy(destination, password, length);
    std::memset(destination + length, 0, keyPasswordSize - length);
}

const KeyCacheEntry* findEntry(const char* password, const uint8_t* salt, bool protectInput) {
    for (int i = 0; i < 4; i++) {
        const KeyCacheEntry& e = cache.entries[i];
        if (!cache.used[i] || std::strcmp(e.password, password) != 0) continue;
        if (e.saltPresent != (salt != nullptr) || e.protectInput != protectInput) continue;
        if (salt && std::memcmp(e.salt, salt, keySaltSize) != 0) continue;
        return &e;
    }
    return nullptr;
}

void derive(const char* password, const uint8_t* salt, bool protectInput, uint8_t key[16], uint8_t iv[16]) {
    // A password of at most 127 bytes never gives more than 127 units.
    wchar_t wide[2 * keyPasswordSize];
    toWide(password, wide, sizeof wide / sizeof wide[0]);  // failure leaves a terminated prefix
    size_t units = wideLength(wide);
    if (units > maxPasswordUnits) {
        units = maxPasswordUnits;
        // Do not keep half of a surrogate pair.
        if ((wide[units - 1] & 0xFC00) == 0xD800) units--;
        wide[units] = 0;
    }

    uint8_t p[2 * maxPasswordUnits + keySaltSize];
    wideToBytes(wide, p, units);
    size_t n = 2 * units;
    if (salt) {
        std::memcpy(p + n, salt, keySaltSize);
        n += keySaltSize;
    }

    Sha1State s;
    sha1Init(s);
    uint32_t digest[5];
    for (uint32_t i = 0; i < derivationSteps; i++) {
        sha1Update(s, p, n, protectInput);
        uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
        sha1Update(s, counter, 3, protectInput);
        if (i % vectorInterval == 0) {
            Sha1State copy = s;
            sha1Final(copy, digest, protectInput);
            iv[i / vectorInterval] = uint8_t(digest[4]);
            secureWipe(&copy, sizeof copy);
        }
    }
    sha1Final(s, digest, protectInput);
    for (int w = 0; w < 4; w++)
        for (int b = 0; b < 4; b++) key[4 * w + b] = uint8_t(digest[w] >> (8 * b));

    secureWipe(p, sizeof p);
    secureWipe(wide, sizeof wide);
    secureWipe(digest, sizeof digest);
    secureWipe(&s, sizeof s);
    cache.derivations++;
}

}  // namespace

KeyCacheSummary keyCacheSummary() {
    KeyCacheSummary summary{cache.next, cache.derivations, {}, {}, {}, {}};
    for (int i = 0; i < 4; i++) {
        summary.used[i] = cache.used[i];
        summary.saltPresent[i] = cache.entries[i].saltPresent;
        summary.firstSaltByte[i] = cache.entries[i].salt[0];
        summary.protectInput[i] = cache.entries[i].protectInput;
    }
    return summary;
}

void clearKeyCache() { secureWipe(&cache, sizeof cache); }

bool deriveKey(const char* password, const uint8_t* salt, bool protectInput, uint8_t key[16], uint8_t iv[16]) {
    if (!password || !password[0]) return false;
    char kept[keyPasswordSize];
    copyPassword(kept, password);

    if (const KeyCacheEntry* hit = findEntry(kept, salt, protectInput)) {
        std::memcpy(key, hit->key, 16);
        std::memcpy(iv, hit->iv, 16);
        secureWipe(kept, sizeof kept);
        return true;
    }

    KeyCacheEntry& e = cache.entries[cache.next];
    derive(kept, salt, protectInput, e.key, e.iv);
    std::memcpy(e.password, kept, sizeof e.password);
    e.saltPresent = salt != nullptr;
    if (salt)
        std::memcpy(e.salt, salt, keySaltSize);
    else
        std::memset(e.salt, 0, keySaltSize);
    e.protectInput = protectInput;
    cache.used[cache.next] = true;
    cache.next = (cache.next + 1) % 4;

    std::memcpy(key, e.key, 16);
    std::memcpy(iv, e.iv, 16);
    secureWipe(kept, sizeof kept);
    return true;
}

void setupKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool protectInput, bool oldMethod) {
    if (oldMethod) return;
    uint8_t key[16], iv[16];
    if (!deriveKey(password, salt, protectInput, key, iv)) return;
    decryptor.prepare(key, iv);
    secureWipe(key, sizeof key);
    secureWipe(iv, sizeof iv);
}

bool setupEncryptionKey(AesEncryptor& encryptor, const char* password, const uint8_t* salt, bool protectInput) {
    uint8_t key[16], iv[16];
    if (!deriveKey(password, salt, protectInput, key, iv)) return false;
    encryptor.prepare(key, iv);
    secureWipe(key, sizeof key);
    secureWipe(iv, sizeof iv);
    return true;
}
