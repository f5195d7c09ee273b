/*
 * Keeps plain elements in one realloc'd block that only grows. The size and the allocation are
 * tracked separately, so clear and shrinking resize keep the memory until release or destruction.
 */
#pragma once
// A growable array of plain elements. Growing past the capacity takes the
// larger of the needed size and capacity + capacity / 4 + 32; when memory
// cannot be had the process ends through the out-of-memory exit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/error_accounting.h"

template <typename T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>, "GrowArray holds plain elements only");

public:
    GrowArray() = default;
    // New elements are left uninitialised, as with every growth by resize.
    explicit GrowArray(size_t size) { resize(size); }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;
    ~GrowArray() { std::free(items); }

    T* data() { return items; }
    const T* data() const { return items; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    size_t reserved() const { return capacity; }  // elements allocated
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }

    void resize(size_t newSize) {
        // Example: from capacity 0, resize(1) reserves max(1, 32) = 32. From capacity 32,
        // resize(33) reserves max(33, 72) = 72.
        if (newSize > capacity) reserve(std::max(newSize, capacity + capacity / 4 + 32));
        count = newSize;
    }
    void add(size_t extra) { resize(count + extra); }
    void push(const T& value) {
        add(1);
        items[count - 1] = value;
    }
    void append(const T* values, size_t n) {
        size_t at = count;
        add(n);
        // Skipping the copy when n is 0 keeps a null values pointer out of memcpy.
        if (n) std::memcpy(items + at, values, n * sizeof(T));
    }
    void clear() { count = 0; }
    void release() {
        std::free(items);
        items = nullptr;
        count = capacity = 0;
    }

private:
    void reserve(size_t newCapacity) {
        // Refused before multiplying, so the byte count cannot wrap around.
        if (newCapacity > SIZE_MAX / sizeof(T)) outOfMemory();
        T* grown = static_cast<T*>(std::realloc(items, newCapacity * sizeof(T)));
        if (grown == nullptr) outOfMemory();
        items = grown;
        capacity = newCapacity;
    }

    T* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};
