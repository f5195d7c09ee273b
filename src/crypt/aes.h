#pragma once
// AES-128 in CBC mode. Decryption serves the header reader and the data pipe;
// encryption serves the writer. Both use the processor's AES instructions when
// it has them (checked once at run time) and lookup tables otherwise.
#include <cstddef>
#include <cstdint>

constexpr int aesBlockSize = 16;

// The round keys of AES-128, 16 bytes each in state byte order.
struct AesKeySchedule {
    alignas(16) uint8_t roundKey[11][16];
};

// Both keep their key schedule and chaining value private and wipe them when
// destroyed or told to; nothing else of the key is kept.
class AesDecryptor {
public:
    AesDecryptor();
    ~AesDecryptor() { wipe(); }
    AesDecryptor(const AesDecryptor&) = delete;
    AesDecryptor& operator=(const AesDecryptor&) = delete;

    // Sets the CBC chaining value and expands the key into the round keys of
    // the equivalent inverse cipher (round keys 1..9 through InvMixColumns).
    void prepare(const uint8_t key[16], const uint8_t vector[16]);

    // CBC-decrypts the whole 16-byte blocks of input into output (which may
    // equal input) and returns the bytes processed, 16 x blocks; the bytes
    // after the last whole block are not touched. A non-positive length or
    // no input gives 0. The chain continues across calls.
    int64_t decryptBlocks(const uint8_t* input, int64_t length, uint8_t* output);
    int64_t decryptInPlace(uint8_t* buffer, int64_t length) { return decryptBlocks(buffer, length, buffer); }
    // Zeroes the key schedule and the chaining value.
    void wipe();

private:
    uint8_t vector[16] = {};  // the running CBC chaining value
    AesKeySchedule schedule;
    bool hardware = false;
};

class AesEncryptor {
public:
    AesEncryptor();
    ~AesEncryptor() { wipe(); }
    AesEncryptor(const AesEncryptor&) = delete;
    AesEncryptor& operator=(const AesEncryptor&) = delete;
    void prepare(const uint8_t key[16], const uint8_t vector[16]);
    // CBC-encrypts the whole 16-byte blocks; same contract as decryptBlocks.
    int64_t encryptBlocks(const uint8_t* input, int64_t length, uint8_t* output);
    int64_t encryptInPlace(uint8_t* buffer, int64_t length) { return encryptBlocks(buffer, length, buffer); }
    void wipe();

private:
    uint8_t vector[16] = {};
    AesKeySchedule schedule;
    bool hardware = false;
};

// Whether this processor has the AES instructions.
bool aesHardwareAvailable();
// Test and benchmark hook: with false, objects prepared afterwards use the
// table-driven code even where the instructions exist. Returns the old value.
bool aesAllowHardware(bool allow);
