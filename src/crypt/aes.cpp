/*
 * Chooses between the instruction-based and table-driven AES-CBC routines and wraps them in the
 * decryptor and encryptor. The processor check runs once and is cached in a function-local static.
 * aesAllowHardware only affects objects prepared after the call, because each object records its
 * choice in prepare. Both classes keep the chaining value between calls, so successive
 * decryptBlocks or encryptBlocks calls continue one CBC stream until prepare sets a new vector.
 */
#include "crypt/aes.h"

#include <cstring>

#include "crypt/aes_internal.h"
#include "crypt/secure_wipe.h"

namespace {

bool hardwareAllowed = true;

bool hardwarePresent() {
    static const bool present = aesCpuHasInstructions();
    return present;
}

bool useHardware() { return hardwareAllowed && hardwarePresent(); }

// Whole blocks of a request; a missing buffer or a non-positive length has none.
size_t wholeBlocks(const uint8_t* input, const uint8_t* output, int64_t length) {
    if (!input || !output || length <= 0) return 0;
    // A 40-byte request has two whole blocks: the caller gets 32 back, and the last 8 bytes stay
    // untouched.
    return size_t(length / aesBlockSize);
}

}  // namespace

bool aesHardwareAvailable() { return hardwarePresent(); }

bool aesAllowHardware(bool allow) {
    bool old = hardwareAllowed;
    hardwareAllowed = allow;
    return old;
}

AesDecryptor::AesDecryptor() { std::memset(&schedule, 0, sizeof schedule); }

void AesDecryptor::prepare(const uint8_t newKey[16], const uint8_t newVector[16]) {
    std::memcpy(vector, newVector, sizeof vector);
    aesExpandKey(newKey, schedule);
    // The decryption routines expect the inverse-cipher round keys, so this conversion must follow
    // the expansion.
    aesToDecryptionSchedule(schedule);
    hardware = useHardware();
}

void AesDecryptor::wipe() {
    secureWipe(&schedule, sizeof schedule);
    secureWipe(vector, sizeof vector);
}

int64_t AesDecryptor::decryptBlocks(const uint8_t* input, int64_t length, uint8_t* output) {
    size_t blocks = wholeBlocks(input, output, length);
    if (blocks == 0) return 0;
    if (hardware)
        aesDecryptCbcHardware(schedule, vector, input, output, blocks);
    else
        aesDecryptCbcTable(schedule, vector, input, output, blocks);
    return int64_t(blocks) * aesBlockSize;
}

AesEncryptor::AesEncryptor() { std::memset(&schedule, 0, sizeof schedule); }

void AesEncryptor::prepare(const uint8_t key[16], const uint8_t newVector[16]) {
    std::memcpy(vector, newVector, sizeof vector);
    aesExpandKey(key, schedule);
    hardware = useHardware();
}

void AesEncryptor::wipe() {
    secureWipe(&schedule, sizeof schedule);
    secureWipe(vector, sizeof vector);
}

int64_t AesEncryptor::encryptBlocks(const uint8_t* input, int64_t length, uint8_t* output) {
    size_t blocks = wholeBlocks(input, output, length);
    if (blocks == 0) return 0;
    if (hardware)
        aesEncryptCbcHardware(schedule, vector, input, output, blocks);
    else
        aesEncryptCbcTable(schedule, vector, input, output, blocks);
    return int64_t(blocks) * aesBlockSize;
}
