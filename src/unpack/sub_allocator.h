#pragma once
// The PPM model memory: one block, 1..256 MB, managed in 12-byte units.
//
// The text area (the raw symbol history) grows upward from the start of the
// block; the units area above it hands out blocks of 1..128 units rounded to
// 38 size classes: from free lists, from the low end of the never-used gap
// (state arrays) or its high end (contexts), and, when both are empty, by
// splitting a larger free block or taking space from the top of the text
// area. Every 256th slow allocation first merges adjacent free blocks.
// Memory exhaustion is an ordinary outcome (0): the model restarts. The
// exact behaviour is part of the format, since the encoder's model must run
// out at the same symbol.
//
// References are byte offsets from `base`; 0 means none.
#include <cstdint>

class UnitAllocator {
public:
    static constexpr uint32_t kUnitSize = 12;
    static constexpr int kClassCount = 38;
    static constexpr uint32_t kMaxUnits = 128;

    UnitAllocator();
    ~UnitAllocator() { releaseModelMemory(); }
    UnitAllocator(const UnitAllocator&) = delete;
    UnitAllocator& operator=(const UnitAllocator&) = delete;

    // Obtains megabytes << 20 bytes (kept when the size is unchanged); a
    // failed allocation is the fatal out-of-memory error.
    void reserveModelMemory(uint32_t megabytes);
    void releaseModelMemory();
    bool hasMemory() const { return base != nullptr; }

    void resetUnits();
    uint32_t takeContextUnit() {
        if (highUnit != lowUnit) return highUnit -= kUnitSize;
        if (freeHead[0] != 0) return popFree(0);
        return takeUnitsSlow(0);
    }
    uint32_t takeUnits(uint32_t n) {
        int i = classOfUnits[n - 1];
        if (freeHead[i] != 0) return popFree(i);
        uint32_t r = lowUnit;
        uint32_t bytes = unitsOfClass[i] * kUnitSize;
        if (highUnit - lowUnit >= bytes) {
            lowUnit += bytes;
            return r;
        }
        return takeUnitsSlow(i);
    }
    uint32_t growBlock(uint32_t ref, uint32_t oldUnits);
    uint32_t shrinkBlock(uint32_t ref, uint32_t oldUnits, uint32_t newUnits);
    void releaseUnits(uint32_t ref, uint32_t units) { pushFree(ref, classOfUnits[units - 1]); }

    uint8_t* base = nullptr;
    uint32_t blockSize = 0;   // bytes allocated: (memorySize / 12) * 12 + 12
    uint32_t memorySize = 0;  // bytes asked for; 0 when no memory is held
    uint32_t memoryEnd = 0;   // (memorySize / 12) * 12
    uint32_t textPtr = 0;
    uint32_t unitsBase = 0;
    uint32_t lowUnit = 0, highUnit = 0;
    uint8_t glueCountdown = 0;

    uint8_t unitsOfClass[kClassCount];
    uint8_t classOfUnits[kMaxUnits];

private:
    uint32_t takeUnitsSlow(int i);
    void mergeFreeBlocks();
    // Files the rest of a split block (units after the first `keep`).
    void fileRemainder(uint32_t ref, int fromClass, int toClass);
    void pushFree(uint32_t ref, int i);
    uint32_t popFree(int i);

    uint32_t freeHead[kClassCount];
};
