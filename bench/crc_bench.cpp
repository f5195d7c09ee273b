// Throughput of CRC-32: table, folded with carry-less multiplication, and
// crc32Update as the program uses it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/crc32.h"
#include "core/crc32_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Repeats the checksum over the buffer for at least half a second; returns MB/s.
double megabytesPerSecond(const std::vector<uint8_t>& buffer, uint32_t (*update)(uint32_t, const void*, size_t)) {
    volatile uint32_t sink = update(0xFFFFFFFFu, buffer.data(), buffer.size());  // warm up
    int rounds = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        sink = sink + update(0xFFFFFFFFu, buffer.data(), buffer.size());
        rounds++;
    } while ((elapsed = std::chrono::duration<double>(Clock::now() - start).count()) < 0.5);
    return double(buffer.size()) * rounds / elapsed / 1e6;
}

}  // namespace

int main() {
    std::vector<uint8_t> buffer(16 << 20);
    uint32_t seed = 1;
    for (auto& b : buffer) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);

    std::printf("CRC-32 table        %8.1f MB/s\n", megabytesPerSecond(buffer, crc32UpdateTable));
    if (crc32HardwareAvailable())
        std::printf("CRC-32 folded       %8.1f MB/s\n", megabytesPerSecond(buffer, crc32UpdateFolded));
    else
        std::printf("CRC-32 folded       not available on this processor\n");
    std::printf("CRC-32 crc32Update  %8.1f MB/s\n", megabytesPerSecond(buffer, crc32Update));
}
