/*
 * Keeps each narrow string, terminator included, in one buffer and each non-empty wide twin in
 * another, noting the owner's narrow offset; reading walks both in step.
 */
#include "extract/string_list.h"

#include <cstring>
#include <cwchar>

size_t StringList::addString(const char* text, const wchar_t* textW) {
    size_t offset = narrow.size();
    narrow.append(text, std::strlen(text) + 1);
    if (textW != nullptr && textW[0] != 0) {
        wide.append(textW, std::wcslen(textW) + 1);
        wideOwners.push(offset);
    }
    items++;
    return offset;
}

void StringList::rewind() { narrowCursor = wideCursor = ownerCursor = 0; }

bool StringList::nextString(const char*& text, const wchar_t*& textW) {
    if (narrowCursor >= narrow.size()) return false;
    text = narrow.data() + narrowCursor;
    textW = nullptr;
    // Owner offsets rise as strings are added, so comparing the next one with the narrow cursor
    // tells whether this string has a twin.
    if (ownerCursor < wideOwners.size() && wideOwners[ownerCursor] == narrowCursor) {
        textW = wide.data() + wideCursor;
        wideCursor += std::wcslen(textW) + 1;
        ownerCursor++;
    }
    narrowCursor += std::strlen(text) + 1;
    return true;
}

bool StringList::nextString(char* text, size_t size, wchar_t* textW, size_t sizeW) {
    const char* source = nullptr;
    const wchar_t* sourceW = nullptr;
    if (!nextString(source, sourceW)) return false;
    // size must be at least 1; the explicit terminator covers sources that strncpy cuts short.
    std::strncpy(text, source, size - 1);
    text[size - 1] = 0;
    if (sourceW != nullptr) {
        std::wcsncpy(textW, sourceW, sizeW - 1);
        textW[sizeW - 1] = 0;
    } else {
        textW[0] = 0;
    }
    return true;
}
