// Windows character sets: the system's ANSI and OEM code pages, its
// conversions and its locale comparison. wchar_t is UTF-16 here.
#include <windows.h>

#include <cstring>

#include "platform/charset.h"

namespace {
bool utf8Narrow = false;
UINT narrowCodePage() { return utf8Narrow ? CP_UTF8 : CP_ACP; }
}  // namespace

void useUtf8NarrowNames() {
    utf8Narrow = true;
    buildLeadByteTable();
}

bool narrowNamesAreUtf8() { return utf8Narrow; }

void buildLeadByteTable() {
    LeadByteTable table{};
    // Bytes of a UTF-8 sequence are all >= 0x80: byte-wise stepping is exact.
    if (utf8Narrow) {
        setLeadByteTable(table);
        return;
    }
    for (int b = 0; b < 256; b++) table.lead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
    CPINFO info{};
    table.multibyte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
    setLeadByteTable(table);
}

namespace {
// Both conversions keep the byte count, so a cut copy is the whole story.
void convertCut(const char* source, char* destination, size_t capacity, bool toAnsi) {
    if (capacity == 0) return;
    size_t length = std::strlen(source);
    if (length > capacity - 1) length = capacity - 1;
    if (destination != source) std::memmove(destination, source, length);
    destination[length] = 0;
    if (length == 0) return;
    if (toAnsi)
        OemToCharBuffA(destination, destination, static_cast<DWORD>(length));
    else
        CharToOemBuffA(destination, destination, static_cast<DWORD>(length));
}
}  // namespace

// With UTF-8 narrow strings the OEM form goes through UTF-16; the byte count
// changes, so the result is cut at a character boundary to fit.
static void convertThroughWide(const char* source, char* destination, size_t capacity, UINT from, UINT to) {
    if (capacity == 0) return;
    wchar_t wide[4096];
    if (MultiByteToWideChar(from, 0, source, -1, wide, 4096) == 0) wide[0] = 0;
    const int size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    for (size_t units = wideLength(wide);; units--) {
        wide[units] = 0;
        if (units == 0 || WideCharToMultiByte(to, 0, wide, -1, destination, size, nullptr, nullptr) != 0) break;
    }
    if (wide[0] == 0) destination[0] = 0;
}

void oemToAnsi(const char* source, char* destination, size_t capacity) {
    if (utf8Narrow)
        convertThroughWide(source, destination, capacity, CP_OEMCP, CP_UTF8);
    else
        convertCut(source, destination, capacity, true);
}

void ansiToOem(const char* source, char* destination, size_t capacity) {
    if (utf8Narrow)
        convertThroughWide(source, destination, capacity, CP_UTF8, CP_OEMCP);
    else
        convertCut(source, destination, capacity, false);
}

bool toNarrow(const wchar_t* source, char* destination, size_t capacity) {
    if (capacity == 0) return false;
    const int size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    if (WideCharToMultiByte(narrowCodePage(), 0, source, -1, destination, size, nullptr, nullptr) != 0) return true;
    destination[0] = 0;
    return false;
}

bool toWide(const char* source, wchar_t* destination, size_t capacity) {
    if (capacity == 0) return false;
    const int size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    if (MultiByteToWideChar(narrowCodePage(), 0, source, -1, destination, size) != 0) return true;
    destination[0] = 0;
    return false;
}

bool equalsIgnoreCase(const char* a, const char* b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) == CSTR_EQUAL;
}

bool equalsIgnoreCaseN(const char* a, const char* b, size_t count) {
    // Bounded by the terminators: the system would otherwise read count bytes.
    const int lengthA = static_cast<int>(strnlen(a, count));
    const int lengthB = static_cast<int>(strnlen(b, count));
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, lengthA, b, lengthB) ==
           CSTR_EQUAL;
}

unsigned char upperAnsi(unsigned char c) {
    // The single-character form of CharUpperA takes the character in the low word.
    return static_cast<unsigned char>(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{c}))));
}

unsigned char upperOem(unsigned char c) {
    char one[2] = {static_cast<char>(c), 0};
    OemToCharBuffA(one, one, 1);
    one[0] = static_cast<char>(upperAnsi(static_cast<unsigned char>(one[0])));
    CharToOemBuffA(one, one, 1);
    return static_cast<unsigned char>(one[0]);
}
