#include "unpack/sub_allocator.h"

#include <cstdlib>
#include <cstring>

#include "core/error_accounting.h"

namespace {

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// While merging, a free block is read as: stamp (0xFFFF), units, next, prev.
constexpr uint32_t kStampAt = 0, kUnitsAt = 2, kNextAt = 4, kPrevAt = 8;
constexpr uint16_t kFreeStamp = 0xFFFF;

}  // namespace

UnitAllocator::UnitAllocator() {
    // 1, 2, 3, 4, then steps of 2 to 12, of 3 to 24, of 4 to 128.
    int i = 0;
    uint32_t k = 1;
    for (; i < 4; i++, k += 1) unitsOfClass[i] = static_cast<uint8_t>(k);
    for (k++; i < 8; i++, k += 2) unitsOfClass[i] = static_cast<uint8_t>(k);
    for (k++; i < 12; i++, k += 3) unitsOfClass[i] = static_cast<uint8_t>(k);
    for (k++; i < kClassCount; i++, k += 4) unitsOfClass[i] = static_cast<uint8_t>(k);
    for (uint32_t n = 1, c = 0; n <= kMaxUnits; n++) {
        if (unitsOfClass[c] < n) c++;
        classOfUnits[n - 1] = static_cast<uint8_t>(c);
    }
    std::memset(freeHead, 0, sizeof freeHead);
}

void UnitAllocator::reserveModelMemory(uint32_t megabytes) {
    uint32_t size = megabytes << 20;
    if (size == memorySize && base != nullptr) return;
    releaseModelMemory();
    uint32_t end = size / kUnitSize * kUnitSize;
    // One spare unit past the end: the merge pass reads the stamp after a
    // free block at the top of the units area, and zeroed spare bytes never
    // read as a free stamp. Zeroed memory also keeps the text area of a
    // fresh model deterministic.
    base = static_cast<uint8_t*>(std::calloc(end + kUnitSize, 1));
    if (base == nullptr) outOfMemory();
    blockSize = end + kUnitSize;
    memorySize = size;
    memoryEnd = end;
}

void UnitAllocator::releaseModelMemory() {
    if (base == nullptr) return;
    std::free(base);
    base = nullptr;
    memorySize = blockSize = memoryEnd = 0;
    textPtr = unitsBase = lowUnit = highUnit = 0;
}

void UnitAllocator::resetUnits() {
    std::memset(freeHead, 0, sizeof freeHead);
    textPtr = 0;
    // Seven eighths of the memory, in whole units, hold contexts and states.
    uint32_t unitsPart = 84 * (memorySize / 96);
    uint32_t textPart = memorySize - unitsPart;
    unitsBase = lowUnit = textPart;
    highUnit = lowUnit + unitsPart;
    glueCountdown = 0;
}

void UnitAllocator::pushFree(uint32_t ref, int i) {
    store32(base + ref, freeHead[i]);
    freeHead[i] = ref;
}

uint32_t UnitAllocator::popFree(int i) {
    uint32_t r = freeHead[i];
    freeHead[i] = load32(base + r);
    return r;
}

void UnitAllocator::fileRemainder(uint32_t ref, int fromClass, int toClass) {
    uint32_t d = unitsOfClass[fromClass] - unitsOfClass[toClass];
    uint32_t p = ref + unitsOfClass[toClass] * kUnitSize;
    int k = classOfUnits[d - 1];
    if (unitsOfClass[k] != d) {
        k--;
        pushFree(p, k);
        p += unitsOfClass[k] * kUnitSize;
        d -= unitsOfClass[k];
    }
    pushFree(p, classOfUnits[d - 1]);
}

uint32_t UnitAllocator::takeUnitsSlow(int i) {
    if (glueCountdown == 0) {
        glueCountdown = 255;
        mergeFreeBlocks();
        if (freeHead[i] != 0) return popFree(i);
    }
    int j = i;
    do {
        if (++j == kClassCount) {
            // No larger free block: take the space from the top of the text
            // area while it lasts.
            glueCountdown--;
            uint32_t bytes = unitsOfClass[i] * kUnitSize;
            if (unitsBase - textPtr > bytes) {
                unitsBase -= bytes;
                return unitsBase;
            }
            return 0;
        }
    } while (freeHead[j] == 0);
    uint32_t r = popFree(j);
    fileRemainder(r, j, i);
    return r;
}

// Joins free blocks that lie next to each other and refiles them in the
// largest classes that fit. The free blocks are gathered in one doubly
// linked list whose head is kept here (reference 0 stands for the head).
void UnitAllocator::mergeFreeBlocks() {
    // The head has no back link: nothing walks the list backwards past it.
    uint32_t headNext = 0;
    auto next = [&](uint32_t r) { return r == 0 ? headNext : load32(base + r + kNextAt); };
    auto setNext = [&](uint32_t r, uint32_t v) {
        if (r == 0)
            headNext = v;
        else
            store32(base + r + kNextAt, v);
    };
    auto setPrev = [&](uint32_t r, uint32_t v) {
        if (r != 0) store32(base + r + kPrevAt, v);
    };
    auto unlink = [&](uint32_t r) {
        uint32_t n = load32(base + r + kNextAt), p = load32(base + r + kPrevAt);
        setNext(p, n);
        setPrev(n, p);
    };

    // A zero at the start of the gap keeps merges from running into it.
    if (lowUnit != highUnit) base[lowUnit] = 0;

    for (int i = 0; i < kClassCount; i++) {
        while (freeHead[i] != 0) {
            uint32_t r = popFree(i);
            store32(base + r + kNextAt, headNext);
            store32(base + r + kPrevAt, 0);
            setPrev(headNext, r);
            headNext = r;
            store16(base + r + kStampAt, kFreeStamp);
            store16(base + r + kUnitsAt, unitsOfClass[i]);
        }
    }

    for (uint32_t p = headNext; p != 0; p = next(p)) {
        for (;;) {
            uint32_t units = load16(base + p + kUnitsAt);
            uint32_t q = p + units * kUnitSize;
            if (load16(base + q + kStampAt) != kFreeStamp) break;
            uint32_t more = load16(base + q + kUnitsAt);
            if (units + more >= 0x10000) break;
            unlink(q);
            store16(base + p + kUnitsAt, static_cast<uint16_t>(units + more));
        }
    }

    while (headNext != 0) {
        uint32_t p = headNext;
        unlink(p);
        uint32_t units = load16(base + p + kUnitsAt);
        for (; units > kMaxUnits; units -= kMaxUnits, p += kMaxUnits * kUnitSize) pushFree(p, kClassCount - 1);
        int i = classOfUnits[units - 1];
        if (unitsOfClass[i] != units) {
            i--;
            uint32_t k = units - unitsOfClass[i];
            pushFree(p + (units - k) * kUnitSize, static_cast<int>(k - 1));
        }
        pushFree(p, i);
    }
}

uint32_t UnitAllocator::growBlock(uint32_t ref, uint32_t oldUnits) {
    int i0 = classOfUnits[oldUnits - 1];
    if (i0 == classOfUnits[oldUnits]) return ref;
    uint32_t r = takeUnits(oldUnits + 1);
    if (r == 0) return 0;
    std::memcpy(base + r, base + ref, oldUnits * kUnitSize);
    pushFree(ref, i0);
    return r;
}

uint32_t UnitAllocator::shrinkBlock(uint32_t ref, uint32_t oldUnits, uint32_t newUnits) {
    int i0 = classOfUnits[oldUnits - 1], i1 = classOfUnits[newUnits - 1];
    if (i0 == i1) return ref;
    if (freeHead[i1] != 0) {
        uint32_t r = popFree(i1);
        std::memcpy(base + r, base + ref, newUnits * kUnitSize);
        pushFree(ref, i0);
        return r;
    }
    fileRemainder(ref, i0, i1);
    return ref;
}
