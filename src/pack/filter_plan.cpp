// Content detection for the writer's filters. Every field read from a file
// header is bounds-checked against the data: a malformed file just gets no
// filter (or the filter for its whole body), never a read outside the data.
#include "pack/filter_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint64_t le64(const uint8_t* p) { return le32(p) | uint64_t(le32(p + 4)) << 32; }

// A stretch of the entry and the filter it gets; split into blocks later.
struct Region {
    uint64_t start, length;
    FilterParams params;
    uint32_t granule;  // block lengths are multiples of this
};

constexpr size_t kMaxRegions = 64;

void addRegion(Region* regions, size_t& count, const Region& r) {
    if (count < kMaxRegions && r.length >= 64) regions[count++] = r;
}

// PE: code sections (the "contains code" characteristic) of i386 and x86-64 images.
bool detectPe(const uint8_t* d, size_t size, Region* regions, size_t& count) {
    if (size < 0x40 || d[0] != 'M' || d[1] != 'Z') return false;
    uint64_t pe = le32(d + 0x3C);
    if (pe + 24 > size || std::memcmp(d + pe, "PE\0\0", 4) != 0) return false;
    uint32_t machine = le16(d + pe + 4);
    if (machine != 0x14C && machine != 0x8664) return false;
    uint32_t sections = le16(d + pe + 6);
    uint64_t table = pe + 24 + le16(d + pe + 20);
    FilterParams x86{StandardFilter::X86Call, 0, 0};
    size_t before = count;
    for (uint32_t i = 0; i < sections && table + 40 * (i + 1) <= size; i++) {
        const uint8_t* s = d + table + 40 * i;
        uint64_t rawSize = le32(s + 16), rawStart = le32(s + 20);
        uint32_t characteristics = le32(s + 36);
        if (!(characteristics & 0x20) || rawStart >= size) continue;
        addRegion(regions, count, {rawStart, std::min<uint64_t>(rawSize, size - rawStart), x86, 1});
    }
    if (count == before) addRegion(regions, count, {0, size, x86, 1});
    return true;
}

// ELF: executable sections of i386 and x86-64 objects.
bool detectElf(const uint8_t* d, size_t size, Region* regions, size_t& count) {
    if (size < 64 || std::memcmp(d, "\x7F" "ELF", 4) != 0 || d[5] != 1) return false;  // little-endian only
    bool is64 = d[4] == 2;
    uint32_t machine = le16(d + 18);
    if (machine != 3 && machine != 62) return false;
    uint64_t shoff = is64 ? le64(d + 0x28) : le32(d + 0x20);
    uint32_t entrySize = le16(d + (is64 ? 0x3A : 0x2E));
    uint32_t sections = le16(d + (is64 ? 0x3C : 0x30));
    FilterParams x86{StandardFilter::X86Call, 0, 0};
    size_t before = count;
    if (entrySize >= (is64 ? 64u : 40u) && shoff < size) {
        for (uint32_t i = 0; i < sections && shoff + uint64_t(entrySize) * (i + 1) <= size; i++) {
            const uint8_t* s = d + shoff + uint64_t(entrySize) * i;
            uint32_t type = le32(s + 4);
            uint64_t flags = is64 ? le64(s + 8) : le32(s + 8);
            uint64_t offset = is64 ? le64(s + 0x18) : le32(s + 0x10);
            uint64_t length = is64 ? le64(s + 0x20) : le32(s + 0x14);
            if (type != 1 || !(flags & 4) || offset >= size) continue;  // PROGBITS, EXECINSTR
            addRegion(regions, count, {offset, std::min<uint64_t>(length, size - offset), x86, 1});
        }
    }
    if (count == before) addRegion(regions, count, {0, size, x86, 1});
    return true;
}

// BMP: bottom-up or top-down rows of uncompressed 24-bit (RGB filter) or
// 32-bit (delta over four channels) pixels.
bool detectBmp(const uint8_t* d, size_t size, Region* regions, size_t& count) {
    if (size < 54 || d[0] != 'B' || d[1] != 'M' || le32(d + 14) < 40) return false;
    uint64_t pixels = le32(d + 10);
    int32_t width = static_cast<int32_t>(le32(d + 18));
    uint32_t bits = le16(d + 28), compression = le32(d + 30);
    if (width <= 0 || width > 0x100000 || pixels >= size) return false;
    if (bits == 24 && compression == 0) {
        uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
        // Rows must fit a block several times over, or the predictor has no
        // row above; padded rows (width not a multiple of 4) would put the
        // row above in another colour channel.
        if (stride * 4 >= 0x1E000 || stride % 3 != 0) return false;
        addRegion(regions, count, {pixels, size - pixels, {StandardFilter::Rgb, stride + 3, 0}, stride});
        return true;
    }
    if (bits == 32 && (compression == 0 || compression == 3)) {
        addRegion(regions, count, {pixels, size - pixels, {StandardFilter::Delta, 4, 0}, 4});
        return true;
    }
    return false;
}

// WAV: the data chunk of PCM audio, one filter channel per byte of a frame.
bool detectWav(const uint8_t* d, size_t size, Region* regions, size_t& count) {
    if (size < 44 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) return false;
    uint32_t blockAlign = 0;
    bool pcm = false;
    for (uint64_t at = 12; at + 8 <= size;) {
        uint64_t chunk = le32(d + at + 4);
        if (std::memcmp(d + at, "fmt ", 4) == 0 && chunk >= 16 && at + 8 + 16 <= size) {
            uint32_t format = le16(d + at + 8);
            pcm = format == 1 || format == 0xFFFE;
            blockAlign = le16(d + at + 20);
        } else if (std::memcmp(d + at, "data", 4) == 0) {
            if (!pcm || blockAlign == 0 || blockAlign > 32) return false;
            uint64_t start = at + 8;
            addRegion(regions, count,
                      {start, std::min<uint64_t>(chunk, size - start), {StandardFilter::Audio, blockAlign, 0}, blockAlign});
            return true;
        }
        at += 8 + chunk + (chunk & 1);
    }
    return false;
}

// Order-0 entropy in bits of a byte histogram.
double entropyBits(const uint32_t* histogram, uint32_t total) {
    double bits = 0;
    for (int i = 0; i < 256; i++)
        if (histogram[i]) bits -= histogram[i] * std::log2(double(histogram[i]) / total);
    return bits;
}

// Fixed-size records: a stride whose byte differences have clearly less
// order-0 entropy than the bytes themselves. Text and already compressed
// data gain nothing this way and are left alone.
bool detectRecords(const uint8_t* d, size_t size, Region* regions, size_t& count) {
    constexpr uint32_t kSample = 0x10000, kMaxStride = 16;
    if (size < 0x1000) return false;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, kSample));
    uint32_t histogram[256] = {};
    for (uint32_t i = 0; i < n; i++) histogram[d[i]]++;
    double plain = entropyBits(histogram, n);
    double best = plain * 0.75;  // demand a clear gain before paying for a trial
    uint32_t bestStride = 0;
    for (uint32_t stride = 1; stride <= kMaxStride; stride++) {
        std::memset(histogram, 0, sizeof histogram);
        for (uint32_t i = 0; i < n; i++) histogram[uint8_t(d[i] - (i >= stride ? d[i - stride] : 0))]++;
        double bits = entropyBits(histogram, n);
        if (bits < best) best = bits, bestStride = stride;
    }
    if (bestStride == 0) return false;
    addRegion(regions, count, {0, size, {StandardFilter::Delta, bestStride, 0}, bestStride});
    return true;
}

}  // namespace

void planFilters(const uint8_t* data, size_t size, GrowArray<FilterBlock>& blocks) {
    Region regions[kMaxRegions];
    size_t count = 0;
    if (!detectPe(data, size, regions, count) && !detectElf(data, size, regions, count) &&
        !detectBmp(data, size, regions, count) && !detectWav(data, size, regions, count))
        detectRecords(data, size, regions, count);

    std::sort(regions, regions + count, [](const Region& a, const Region& b) { return a.start < b.start; });
    uint64_t covered = 0;
    for (size_t i = 0; i < count; i++) {
        Region r = regions[i];
        if (r.start < covered) {  // overlapping sections: keep the part not yet covered
            uint64_t skip = covered - r.start;
            if (skip >= r.length) continue;
            r.start += skip;
            r.length -= skip;
        }
        uint32_t limit = filterBlockLimit(r.params.kind) - 1;
        uint32_t chunk = limit - limit % r.granule;
        if (chunk == 0) continue;
        // Whole granules only; a tail shorter than one stays unfiltered.
        for (uint64_t at = r.start, end = r.start + r.length; end - at >= r.granule;) {
            uint64_t length = std::min<uint64_t>(chunk, end - at);
            length -= length % r.granule;
            if (length < 16) break;
            FilterBlock b;
            b.start = at;
            b.length = static_cast<uint32_t>(length);
            b.params = r.params;
            blocks.push(b);
            at += length;
        }
        covered = r.start + r.length;
    }
}
