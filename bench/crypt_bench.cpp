// Throughput of AES-128-CBC (instructions and tables), SHA-1, and the time of
// one key derivation.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crypt/aes.h"
#include "crypt/key_cache.h"
#include "crypt/sha1.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock since start; the steady clock never goes backwards, so the
// difference is never negative.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Repeats work over the buffer for at least half a second; returns MB/s.
template <typename Work>
double megabytesPerSecond(size_t bytes, Work work) {
    // The untimed first call keeps one-time costs out of the timed rounds.
    work();  // warm up
    int rounds = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        work();
        rounds++;
    } while ((elapsed = secondsSince(start)) < 0.5);
    // Bytes per round times rounds, over seconds, in millions: a 1 MiB buffer (1048576 bytes) done
    // 400 times in 0.5 s gives 838.9 MB/s.
    return double(bytes) * rounds / elapsed / 1e6;
}

// Decrypts and then encrypts the whole buffer in place with a fixed key and an all-zero IV, so the
// buffer's contents change every round; the output is never checked, only timed.
void aesFigures(const char* label, std::vector<uint8_t>& buffer) {
    uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, iv[16] = {};
    AesDecryptor decryptor;
    decryptor.prepare(key, iv);
    // The buffer length, 1 MiB, is a whole number of 16-byte AES blocks, so CBC has no partial
    // block to deal with.
    double decrypt = megabytesPerSecond(buffer.size(), [&] { decryptor.decryptInPlace(buffer.data(), int64_t(buffer.size())); });
    AesEncryptor encryptor;
    encryptor.prepare(key, iv);
    double encrypt = megabytesPerSecond(buffer.size(), [&] { encryptor.encryptInPlace(buffer.data(), int64_t(buffer.size())); });
    std::printf("AES-128-CBC %-12s decrypt %8.1f MB/s   encrypt %8.1f MB/s\n", label, decrypt, encrypt);
}

}  // namespace

int main() {
    std::vector<uint8_t> buffer(1 << 20);
    // Multiplying by 31 and keeping the low byte gives a pattern that repeats every 256 bytes and
    // takes every byte value once.
    for (size_t i = 0; i < buffer.size(); i++) buffer[i] = uint8_t(i * 31);

    if (aesHardwareAvailable()) {
        aesAllowHardware(true);
        aesFigures("instructions", buffer);
    } else {
        std::printf("AES-128-CBC instructions   not available on this processor\n");
    }
    // The table code is timed on every processor; the switch is set back to allowed afterwards so
    // the SHA-1 and key-derivation figures run with AES instructions allowed.
    aesAllowHardware(false);
    aesFigures("tables", buffer);
    aesAllowHardware(true);

    // Two passes, instructions first and then the portable code; the first pass only prints a note
    // when the processor lacks the instructions.
    for (bool hardware : {true, false}) {
        if (hardware && !sha1HardwareAvailable()) {
            std::printf("SHA-1       instructions not available on this processor\n");
            continue;
        }
        sha1AllowHardware(hardware);
        double sha = megabytesPerSecond(buffer.size(), [&] {
            uint8_t digest[20];
            sha1Digest(buffer.data(), buffer.size(), digest);
        });
        std::printf("SHA-1       %-12s %8.1f MB/s\n", hardware ? "instructions" : "portable", sha);
    }

    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two password lengths, and the long one with protectInput on and off, so the effect of each
    // on derivation time shows separately.
    struct { const char* password; bool protectInput; } runs[] = {
        {"password", true}, {"a much longer password of forty-two chars", true},
        {"a much longer password of forty-two chars", false}};
    for (bool hardware : {true, false}) {
    // Unlike the SHA-1 throughput loop above, this one skips the hardware pass without printing
    // anything.
    if (hardware && !sha1HardwareAvailable()) continue;
    sha1AllowHardware(hardware);
    for (const auto& run : runs) {
        uint8_t key[16], iv[16];
        const int repeats = 5;
        auto start = Clock::now();
        for (int i = 0; i < repeats; i++) {
            // The cache is cleared before every derivation so no repeat can reuse an earlier
            // repeat's result.
            clearKeyCache();
            deriveKey(run.password, salt, run.protectInput, key, iv);
        }
        // The figure is the mean of the five repeats in milliseconds: total seconds times 1000
        // divided by 5.
        std::printf("key derivation, SHA-1 %-12s %2zu chars, protectInput %d: %6.2f ms\n",
                    hardware ? "instructions" : "portable", std::char_traits<char>::length(run.password),
                    int(run.protectInput), secondsSince(start) * 1000 / repeats);
    }
    }
    return 0;
}
