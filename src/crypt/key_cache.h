#pragma once
// Key derivation from a password and an optional 8-byte salt (262,144
// iterated SHA-1 steps) and the process-wide cache of the last four results.
#include <cstdint>

#include "crypt/aes.h"

constexpr int keySaltSize = 8;
constexpr int keyPasswordSize = 128;  // bytes kept per cached password, NUL included

struct KeyCacheEntry {
    char password[keyPasswordSize];
    bool saltPresent;
    uint8_t salt[keySaltSize];
    bool protectInput;
    uint8_t key[16];
    uint8_t iv[16];
};

struct KeyCache {
    KeyCacheEntry entries[4];
    int next;        // the entry the next derivation replaces
    bool used[4];    // entries filled so far
    uint32_t derivations;  // full derivations done (lets tests see cache hits)
};

// What the cache holds, without its passwords, keys and vectors: the cache
// itself stays inside this layer.
struct KeyCacheSummary {
    int next;
    uint32_t derivations;
    bool used[4];
    bool saltPresent[4];
    uint8_t firstSaltByte[4];
    bool protectInput[4];
};
KeyCacheSummary keyCacheSummary();
// Wipes every entry (passwords, keys, vectors) and the counters; called when
// an extraction run ends, and by tests.
void clearKeyCache();

// Derives (or takes from the cache) key and initial vector. salt is 8 bytes
// or nullptr. Returns false, with nothing written, for an empty password.
bool deriveKey(const char* password, const uint8_t* salt, bool protectInput, uint8_t key[16], uint8_t iv[16]);

// protectInput: encryption version 36 or later. oldMethod: unpack version
// below 29, which is never decrypted. With an empty password or oldMethod the
// decryptor keeps its previous state.
void setupKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool protectInput, bool oldMethod);

// The writer's side: same derivation, an encryptor ready at the start of the
// chain. Returns false for an empty password.
bool setupEncryptionKey(AesEncryptor& encryptor, const char* password, const uint8_t* salt, bool protectInput);
