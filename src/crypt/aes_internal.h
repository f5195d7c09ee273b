#pragma once
// The two implementations behind AesDecryptor and AesEncryptor. Both take a
// schedule in the same byte layout; decryption schedules hold round keys 1..9
// through InvMixColumns (the equivalent inverse cipher) and run from key 10
// down to key 0.
#include <cstddef>
#include <cstdint>

#include "crypt/aes.h"

void aesExpandKey(const uint8_t key[16], AesKeySchedule& schedule);
void aesToDecryptionSchedule(AesKeySchedule& schedule);

void aesDecryptCbcTable(const AesKeySchedule& schedule, uint8_t vector[16], const uint8_t* input, uint8_t* output,
                        size_t blocks);
void aesEncryptCbcTable(const AesKeySchedule& schedule, uint8_t vector[16], const uint8_t* input, uint8_t* output,
                        size_t blocks);

bool aesCpuHasInstructions();
// Only called when aesCpuHasInstructions() is true.
void aesDecryptCbcHardware(const AesKeySchedule& schedule, uint8_t vector[16], const uint8_t* input, uint8_t* output,
                           size_t blocks);
void aesEncryptCbcHardware(const AesKeySchedule& schedule, uint8_t vector[16], const uint8_t* input, uint8_t* output,
                           size_t blocks);
