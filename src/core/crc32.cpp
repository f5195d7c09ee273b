#include "core/crc32.h"

#include "core/crc32_internal.h"

#include <cstring>

// Slicing-by-8: eight tables let the loop fold eight input bytes per step,
// which matters because every extracted byte passes through here.
namespace {

struct Crc32Tables {
    uint32_t t[8][256];
    Crc32Tables() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; i++)
            for (int k = 1; k < 8; k++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

const Crc32Tables& tables() {
    static const Crc32Tables instance;
    return instance;
}

}  // namespace

uint32_t crc32UpdateTable(uint32_t reg, const void* data, size_t size) {
    const auto& t = tables().t;
    auto p = static_cast<const uint8_t*>(data);
    for (; size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--)
        reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    for (; size >= 8; size -= 8, p += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= reg;  // little-endian hosts only, as every target of this program is
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; size > 0; size--) reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    return reg;
}

uint32_t crc32Update(uint32_t reg, const void* data, size_t size) {
    // Decided once; below one 64-byte block the folding has nothing to gain.
    static const bool folded = crc32HardwareAvailable();
    if (folded && size >= 64) return crc32UpdateFolded(reg, data, size);
    return crc32UpdateTable(reg, data, size);
}
