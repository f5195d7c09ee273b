#include "pack/match_finder.h"

#include <algorithm>
#include <cstdlib>

#include "core/error_accounting.h"

namespace {

template <typename T>
T* allocate(size_t count) {
    void* p = std::calloc(count, sizeof(T));
    if (p == nullptr) outOfMemory();
    return static_cast<T*>(p);
}

void rebase(uint32_t* entries, size_t count, uint32_t shift) {
    for (size_t i = 0; i < count; ++i) entries[i] = entries[i] > shift ? entries[i] - shift : 0;
}

}  // namespace

MatchFinder::~MatchFinder() {
    std::free(buf);
    std::free(chainHead);
    std::free(chainPrev);
    std::free(head3);
    std::free(head2);
}

void MatchFinder::setup(uint32_t windowSize, int bits, int chainBytes) {
    window = windowSize;
    hashBits = bits;
    hashedBytes = uint32_t(chainBytes);
    buf = allocate<uint8_t>(size_t(2) * window + kSlack);
    chainHead = allocate<uint32_t>(size_t(1) << hashBits);
    chainPrev = allocate<uint32_t>(window);
    head3 = allocate<uint32_t>(size_t(1) << kHash3Bits);
    head2 = allocate<uint32_t>(65536);
    // Position 0 is "no entry": a byte of no history stands there, so that
    // the first entry's data starts at 1 like every later one's and codes
    // the same as it would after other entries.
    end = floor = inserted = 1;
}

void MatchFinder::slide() {
    std::memmove(buf, buf + window, end - window);
    end -= window;
    floor = floor > window ? floor - window : 0;
    inserted = inserted > window ? inserted - window : 0;
    rebase(chainHead, size_t(1) << hashBits, window);
    rebase(chainPrev, window, window);
    rebase(head3, size_t(1) << kHash3Bits, window);
    rebase(head2, 65536, window);
}

// Drops the bytes below floor, which nothing may match any more, and moves
// the rest down to position 1.
void MatchFinder::dropForgotten() {
    const uint32_t shift = floor - 1;
    std::memmove(buf + 1, buf + floor, end - floor);
    end -= shift;
    floor = 1;
    inserted = inserted > shift ? inserted - shift : 0;
    rebase(chainHead, size_t(1) << hashBits, shift);
    // chainPrev is a ring indexed by position: turn it with the positions.
    std::rotate(chainPrev, chainPrev + (shift & (window - 1)), chainPrev + window);
    rebase(chainPrev, window, shift);
    rebase(head3, size_t(1) << kHash3Bits, shift);
    rebase(head2, 65536, shift);
}

size_t MatchFinder::append(const uint8_t* data, size_t size, uint32_t keepFrom, uint32_t& shift) {
    shift = 0;
    uint32_t capacity = 2 * window;
    // An entry that will not fit behind the bytes of earlier entries it may
    // not match first moves down to the start, so that it fills and slides
    // the buffer at the same offsets as it would on a fresh encoder: the
    // coded entry then never depends on what was coded before it.
    if (floor > 1 && size > capacity - end) {
        shift = floor - 1;
        dropForgotten();
        keepFrom -= shift;
    }
    if (end == capacity && keepFrom >= window) {
        slide();
        shift += window;
    }
    size_t room = capacity - end;
    size_t n = size < room ? size : room;
    if (n) std::memcpy(buf + end, data, n);
    end += uint32_t(n);
    std::memset(buf + end, 0, kSlack);
    return n;
}
