// POSIX character sets: narrow names are UTF-8, archived OEM names use code
// page 437 through a built-in table, and wide names hold UTF-16 units.
#include <algorithm>
#include <cstring>

#include "platform/charset.h"

namespace {

// Code page 437, bytes 0x80 to 0xFF; bytes below 0x80 are ASCII.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr uint32_t kReplacement = 0xFFFD;

uint32_t oemToCodePoint(unsigned char c) { return c < 0x80 ? c : kCp437High[c - 0x80]; }

int codePointToOem(uint32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    for (int i = 0; i < 128; i++)
        if (kCp437High[i] == code) return 0x80 + i;
    return -1;
}

// One code point from UTF-8, never reading past `end`. A malformed byte is
// returned as 0xDC00 + byte (stands for itself, and never equals a decoded
// character) and consumes one byte.
uint32_t takeUtf8(const unsigned char*& p, const unsigned char* end) {
    uint32_t code;
    const size_t length = decodeUtf8(p, end, code);
    if (length == 0) return 0xDC00 + *p++;
    p += length;
    return code;
}

// Simple case folding: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
uint32_t foldCase(uint32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Pairs alternate upper/lower; the parity flips at 0x139 and again at 0x178.
        const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool isLower = oddPairs ? (c & 1) == 0 : (c & 1) == 1;
        return isLower ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

bool equalsFolded(const char* a, size_t lengthA, const char* b, size_t lengthB) {
    auto* p = reinterpret_cast<const unsigned char*>(a);
    auto* q = reinterpret_cast<const unsigned char*>(b);
    const unsigned char* endP = p + lengthA;
    const unsigned char* endQ = q + lengthB;
    while (p < endP && q < endQ)
        if (foldCase(takeUtf8(p, endP)) != foldCase(takeUtf8(q, endQ))) return false;
    return p == endP && q == endQ;
}

}  // namespace

void buildLeadByteTable() { setLeadByteTable(LeadByteTable{}); }

void useUtf8NarrowNames() {}
bool narrowNamesAreUtf8() { return true; }

// A capacity of 0 leaves the destination untouched, with no terminator written.
void oemToAnsi(const char* source, char* destination, size_t capacity) {
    if (capacity == 0) return;
    // Converted through a scratch buffer: source and destination may be the same.
    char converted[4096];
    char* out = converted;
    // One byte is kept for the terminator, and the limit never goes past the scratch buffer, so at
    // most 4095 bytes come out.
    const size_t limit = std::min(capacity, sizeof converted) - 1;
    for (auto* p = reinterpret_cast<const unsigned char*>(source); *p != 0; p++) {
        const uint32_t code = oemToCodePoint(*p);
        // The copy stops before a character whose whole UTF-8 form would not fit, so the output
        // never ends in a partial sequence. With capacity 4 (limit 3), two ASCII bytes are
        // written, then a character needing two bytes gives 2 + 2 > 3 and ends the copy.
        if (static_cast<size_t>(out - converted) + utf8Length(code) > limit) break;
        out = putUtf8(out, code);
    }
    *out = 0;
    // The text and its terminator reach the destination only after the whole source has been read.
    std::memcpy(destination, converted, static_cast<size_t>(out - converted) + 1);
}

void ansiToOem(const char* source, char* destination, size_t capacity) {
    if (capacity == 0) return;
    auto* p = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* end = p + std::strlen(source);
    size_t length = 0;
    // Every code point takes at least one byte, so writing never overtakes reading.
    while (p < end && length + 1 < capacity) {
        // Each code point becomes exactly one byte. One with no byte in the table is written as
        // '_'.
        const int oem = codePointToOem(takeUtf8(p, end));
        destination[length++] = static_cast<char>(oem < 0 ? '_' : oem);
    }
    destination[length] = 0;
}

bool toNarrow(const wchar_t* source, char* destination, size_t capacity) {
    if (capacity == 0) return false;
    size_t length = 0;
    for (const wchar_t* p = source; *p != 0; p++) {
        uint32_t code = static_cast<uint32_t>(*p);
        // A high unit followed by a low unit forms one code point. D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600, and the low unit is skipped.
        if (code >= 0xD800 && code <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            p++;
        } else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            code = '?';  // what a code page conversion makes of an unmappable unit
        }
        // The test uses >= so that the terminator still fits. On overflow, the text written so far
        // is terminated and false is returned.
        if (length + utf8Length(code) >= capacity) {
            destination[length] = 0;
            return false;
        }
        length = static_cast<size_t>(putUtf8(destination + length, code) - destination);
    }
    destination[length] = 0;
    return true;
}

bool toWide(const char* source, wchar_t* destination, size_t capacity) {
    if (capacity == 0) return false;
    auto* p = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* end = p + std::strlen(source);
    size_t length = 0;
    while (p < end) {
        uint32_t code = takeUtf8(p, end);
        if (code >= 0xD800 && code <= 0xDFFF) code = kReplacement;
        // Code points from 0x10000 up take a surrogate pair. The >= test again keeps room for the
        // terminator.
        const size_t units = code < 0x10000 ? 1 : 2;
        if (length + units >= capacity) {
            destination[length] = 0;
            return false;
        }
        if (units == 1) {
            destination[length++] = static_cast<wchar_t>(code);
        } else {
            // 0x1F600 gives 0xD800 + (0xF600 >> 10) = 0xD83D, then 0xDC00 | 0x200 = 0xDE00.
            destination[length++] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            destination[length++] = static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
        }
    }
    destination[length] = 0;
    return true;
}

bool equalsIgnoreCase(const char* a, const char* b) { return equalsFolded(a, std::strlen(a), b, std::strlen(b)); }

bool equalsIgnoreCaseN(const char* a, const char* b, size_t count) {
    // strnlen limits each side to count bytes, so "abcX" and "abcY" compare equal with count 3.
    return equalsFolded(a, strnlen(a, count), b, strnlen(b, count));
}

// Only ASCII letters change; every byte from 0x80 up is returned as it is.
unsigned char upperAnsi(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

unsigned char upperOem(unsigned char c) {
    // The byte goes through its code point, is folded, then is looked up again. When the folded
    // form has no byte in the table, the original byte is kept.
    const int upper = codePointToOem(foldCase(oemToCodePoint(c)));
    return upper < 0 ? c : static_cast<unsigned char>(upper);
}
