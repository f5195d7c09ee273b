#pragma once
// SHA-1 with the two feeding modes the key derivation depends on.
//
// With protectInput set, sha1Update never touches the caller's data. With it
// clear, every whole 64-byte block that is hashed straight from the caller's
// data (rather than through the state's own buffer) is left holding the last
// sixteen words of its message schedule: word k (bytes 4k..4k+3, least
// significant byte first) becomes W[64 + k]. Keys derived from long passwords
// by archives of older encryption versions depend on this bit for bit.
#include <cstddef>
#include <cstdint>

struct Sha1State {
    uint32_t state[5];
    uint32_t count[2];  // bits fed so far: low word, high word
    uint8_t buffer[64];
};

void sha1Init(Sha1State& s);
void sha1Update(Sha1State& s, uint8_t* data, size_t length, bool protectInput);
// The digest as five 32-bit words; the standard byte form is each word most
// significant byte first. The state is wiped afterwards.
void sha1Final(Sha1State& s, uint32_t digest[5], bool protectInput);

// Plain SHA-1 of a read-only buffer, standard 20-byte form.
void sha1Digest(const void* data, size_t length, uint8_t digest[20]);

// Whether this processor has the SHA instructions (used when present).
bool sha1HardwareAvailable();
// Test and benchmark hook: with false, the portable code is used even where
// the instructions exist. Returns the old value.
bool sha1AllowHardware(bool allow);
