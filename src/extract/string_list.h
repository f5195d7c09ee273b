#pragma once
// A list of narrow strings, each with an optional wide twin, kept one after
// another in growable buffers, with a read cursor.
#include <cstddef>

#include "core/grow_array.h"

class StringList {
public:
    // Returns the narrow offset of the new string. The wide twin is kept only
    // when it is given and not empty.
    size_t addString(const char* text, const wchar_t* textW = nullptr);
    void rewind();
    // The next string and its twin (nullptr when none); false at the end.
    bool nextString(const char*& text, const wchar_t*& textW);
    // Copying form: at most size - 1 characters of each; an empty wide string
    // when the string has no twin.
    bool nextString(char* text, size_t size, wchar_t* textW, size_t sizeW);
    size_t count() const { return items; }

private:
    GrowArray<char> narrow;
    GrowArray<wchar_t> wide;
    GrowArray<size_t> wideOwners;  // narrow offsets of the strings that have a twin
    size_t items = 0;
    size_t narrowCursor = 0;
    size_t wideCursor = 0;
    size_t ownerCursor = 0;
};
