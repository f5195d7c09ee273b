// Content detection for the writer's filters. Every field read from a file
// header is bounds-checked against the data: a malformed file just gets no
// filter (or the filter for its whole body), never a read outside the data.
#include "pack/filter_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pack/x64_code_filter.h"

namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint64_t le64(const uint8_t* p) { return le32(p) | uint64_t(le32(p + 4)) << 32; }

using Region = FilterRegion;

void addRegion(Region* regions, size_t& count, const Region& r) {
    if (count < kMaxFilterRegions && r.length >= 64) regions[count++] = r;
}

// What detection reads: size bytes of the entry's start, every header field
// checked against them; stretches may reach on to the entry's expected size.
struct Head {
    const uint8_t* d;
    size_t size;
    uint64_t entry;
};

// A stretch clipped to the entry; nothing when it starts outside.
void addClipped(Region* regions, size_t& count, const Head& h, uint64_t start, uint64_t length, FilterParams params,
                uint32_t granule) {
    if (start >= h.entry) return;
    addRegion(regions, count, {start, std::min<uint64_t>(length, h.entry - start), params, granule});
}

constexpr FilterParams kX86{StandardFilter::X86Call, 0, 0};
constexpr FilterParams kX64{kX64CodeFilter, 0, 0};

// PE: code sections (the "contains code" characteristic) of i386 and x86-64 images.
bool detectPe(const Head& h, Region* regions, size_t& count) {
    const uint8_t* d = h.d;
    if (h.size < 0x40 || d[0] != 'M' || d[1] != 'Z') return false;
    uint64_t pe = le32(d + 0x3C);
    if (pe + 24 > h.size || std::memcmp(d + pe, "PE\0\0", 4) != 0) return false;
    uint32_t machine = le16(d + pe + 4);
    if (machine != 0x14C && machine != 0x8664) return false;
    uint32_t sections = le16(d + pe + 6);
    uint64_t table = pe + 24 + le16(d + pe + 20);
    // x86-64 code also addresses its data relative to the instruction.
    const FilterParams code = machine == 0x8664 ? kX64 : kX86;
    size_t before = count;
    for (uint32_t i = 0; i < sections && table + 40 * (i + 1) <= h.size; i++) {
        const uint8_t* s = d + table + 40 * i;
        if (le32(s + 36) & 0x20) addClipped(regions, count, h, le32(s + 20), le32(s + 16), code, 1);
    }
    if (count == before) addRegion(regions, count, {0, h.entry, code, 1});
    return true;
}

// ELF: executable sections of i386 and x86-64 objects. The section table
// usually sits at the end of the file; when it is not in the bytes at hand
// (a streamed entry's first chunk), the executable loadable segments named
// by the program headers near the start stand in for the code sections.
bool detectElf(const Head& h, Region* regions, size_t& count) {
    const uint8_t* d = h.d;
    if (h.size < 64 || std::memcmp(d, "\x7F" "ELF", 4) != 0 || d[5] != 1) return false;  // little-endian only
    bool is64 = d[4] == 2;
    uint32_t machine = le16(d + 18);
    if (machine != 3 && machine != 62) return false;
    size_t before = count;
    uint64_t shoff = is64 ? le64(d + 0x28) : le32(d + 0x20);
    uint32_t shentsize = le16(d + (is64 ? 0x3A : 0x2E));
    uint32_t sections = le16(d + (is64 ? 0x3C : 0x30));
    bool tableHere = shentsize >= (is64 ? 64u : 40u) && sections > 0 && shoff < h.size &&
                     shoff + uint64_t(shentsize) * sections <= h.size;
    if (tableHere) {
        for (uint32_t i = 0; i < sections; i++) {
            const uint8_t* s = d + shoff + uint64_t(shentsize) * i;
            uint32_t type = le32(s + 4);
            uint64_t flags = is64 ? le64(s + 8) : le32(s + 8);
            uint64_t offset = is64 ? le64(s + 0x18) : le32(s + 0x10);
            uint64_t length = is64 ? le64(s + 0x20) : le32(s + 0x14);
            bool code = type == 1 && (flags & 4);  // PROGBITS, EXECINSTR
            if (code) addClipped(regions, count, h, offset, length, kX86, 1);
        }
    } else {
        uint64_t phoff = is64 ? le64(d + 0x20) : le32(d + 0x1C);
        uint32_t phentsize = le16(d + (is64 ? 0x36 : 0x2A));
        uint32_t segments = le16(d + (is64 ? 0x38 : 0x2C));
        if (phentsize >= (is64 ? 56u : 32u) && phoff < h.size) {
            for (uint32_t i = 0; i < segments && phoff + uint64_t(phentsize) * (i + 1) <= h.size; i++) {
                const uint8_t* p = d + phoff + uint64_t(phentsize) * i;
                uint32_t type = le32(p);
                uint32_t flags = le32(p + (is64 ? 4 : 0x18));
                uint64_t offset = is64 ? le64(p + 8) : le32(p + 4);
                uint64_t length = is64 ? le64(p + 0x20) : le32(p + 0x10);
                if (type == 1 && (flags & 1)) addClipped(regions, count, h, offset, length, kX86, 1);  // LOAD, X
            }
        }
    }
    if (count == before) addRegion(regions, count, {0, h.entry, kX86, 1});
    return true;
}

// BMP: bottom-up or top-down rows of uncompressed 24-bit (RGB filter) or
// 32-bit (delta over four channels) pixels.
bool detectBmp(const Head& h, Region* regions, size_t& count) {
    const uint8_t* d = h.d;
    if (h.size < 54 || d[0] != 'B' || d[1] != 'M' || le32(d + 14) < 40) return false;
    uint64_t pixels = le32(d + 10);
    int32_t width = static_cast<int32_t>(le32(d + 18));
    uint32_t bits = le16(d + 28), compression = le32(d + 30);
    if (width <= 0 || width > 0x100000 || pixels >= h.entry) return false;
    if (bits == 24 && compression == 0) {
        uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
        // Rows must fit a block several times over, or the predictor has no
        // row above; padded rows (width not a multiple of 4) would put the
        // row above in another colour channel.
        if (stride * 4 >= 0x1E000 || stride % 3 != 0) return false;
        addRegion(regions, count, {pixels, h.entry - pixels, {StandardFilter::Rgb, stride + 3, 0}, stride});
        return true;
    }
    if (bits == 32 && (compression == 0 || compression == 3)) {
        addRegion(regions, count, {pixels, h.entry - pixels, {StandardFilter::Delta, 4, 0}, 4});
        return true;
    }
    return false;
}

// WAV: the data chunk of PCM audio, one filter channel per byte of a frame.
bool detectWav(const Head& h, Region* regions, size_t& count) {
    const uint8_t* d = h.d;
    const size_t size = h.size;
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
            addClipped(regions, count, h, start, chunk, {StandardFilter::Audio, blockAlign, 0}, blockAlign);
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
bool detectRecords(const uint8_t* d, size_t size, uint64_t at, Region* regions, size_t& count) {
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
    addRegion(regions, count, {at, size, {StandardFilter::Delta, bestStride, 0}, bestStride});
    return true;
}

}  // namespace

void FilterPlan::detect(const uint8_t* data, size_t size, uint64_t entrySize) {
    count = current = 0;
    cut = 0;
    Head h{data, size, std::max<uint64_t>(entrySize, size)};
    bool fileType = detectPe(h, regions, count) || detectElf(h, regions, count) || detectBmp(h, regions, count) ||
                    detectWav(h, regions, count);
    perChunk = !fileType && h.entry > size;
    if (!fileType && !perChunk) detectRecords(data, size, 0, regions, count);

    // Sorted and without overlap (sections may overlap): later stretches
    // keep only the part not yet covered.
    std::sort(regions, regions + count, [](const Region& a, const Region& b) { return a.start < b.start; });
    size_t kept = 0;
    uint64_t covered = 0;
    for (size_t i = 0; i < count; i++) {
        Region r = regions[i];
        if (r.start < covered) {
            uint64_t skip = covered - r.start;
            if (skip >= r.length) continue;
            r.start += skip;
            r.length -= skip;
        }
        regions[kept++] = r;
        covered = r.start + r.length;
    }
    count = kept;
    if (count) cut = regions[0].start;
}

void FilterPlan::detectChunk(const uint8_t* data, size_t size, uint64_t at) {
    if (!perChunk) return;
    // Stretches already cut up make room: the plan never holds more than
    // the chunk's own and perhaps the end of the last one.
    if (current > 0) {
        std::copy(regions + current, regions + count, regions);
        count -= current;
        current = 0;
    }
    size_t before = count;
    detectRecords(data, size, at, regions, count);
    if (before == 0 && count > 0) cut = regions[0].start;
}

bool FilterPlan::next(FilterBlock& block) {
    while (current < count) {
        const Region& r = regions[current];
        uint32_t limit = filterBlockLimit(r.params.kind) - 1;
        uint32_t most = limit - limit % r.granule;
        uint64_t end = r.start + r.length;
        // Whole granules only; a tail shorter than one (or than 16 bytes) stays unfiltered.
        uint64_t length = most != 0 && end - cut >= r.granule ? std::min<uint64_t>(most, end - cut) : 0;
        length -= length % std::max<uint32_t>(r.granule, 1);
        if (length < 16) {
            if (++current < count) cut = regions[current].start;
            continue;
        }
        block.start = cut;
        block.length = static_cast<uint32_t>(length);
        block.params = r.params;
        cut += length;
        return true;
    }
    return false;
}

void planFilters(const uint8_t* data, size_t size, GrowArray<FilterBlock>& blocks) {
    FilterPlan plan;
    plan.detect(data, size, size);
    FilterBlock b;
    while (plan.next(b)) blocks.push(b);
}
