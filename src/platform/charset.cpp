// Portable half of the character-set services: lead-byte stepping, the UTF-8
// codec, the byte form of wide strings and the wide-string routines. The
// code-page conversions and the locale comparison live in the backends.
#include "platform/charset.h"

#include <cstdlib>
#include <cstring>

#include "core/error_accounting.h"

namespace {
// Zero-initialised, so multibyte stays false and every routine below steps byte by byte until
// buildLeadByteTable or setLeadByteTable fills it.
LeadByteTable table = {};
}  // namespace

const LeadByteTable& leadByteTable() { return table; }
void setLeadByteTable(const LeadByteTable& replacement) { table = replacement; }

// One buffer for the whole process: each call overwrites the text the previous call returned, and
// oemToAnsi cuts the result to 4095 bytes.
const char* oemToAnsiShared(const char* source) {
    static char shared[4096];
    oemToAnsi(source, shared, sizeof shared);
    return shared;
}

const char* nextCharacter(const char* p) {
    // A lead byte followed by the terminator counts as one byte, so stepping never jumps past the
    // NUL.
    if (table.multibyte && table.lead[static_cast<unsigned char>(*p)] && p[1] != 0) return p + 2;
    return p + 1;
}

const char* findCharacter(const char* s, int value) {
    const char wanted = static_cast<char>(value);
    // Single-byte code pages go straight to the C library; a search for 0 returns the terminator's
    // position.
    if (!table.multibyte) return wanted == 0 ? s + std::strlen(s) : std::strchr(s, wanted);
    for (; *s != 0; s = nextCharacter(s))
        if (*s == wanted) return s;
    // The loop stops at the terminator, so searching for 0 returns its position, as strchr does.
    return wanted == 0 ? s : nullptr;
}

const char* findLastCharacter(const char* s, int value) {
    const char wanted = static_cast<char>(value);
    if (!table.multibyte) return std::strrchr(s, wanted);
    const char* found = nullptr;
    for (; *s != 0; s = nextCharacter(s))
        if (*s == wanted) found = s;
    return wanted == 0 ? s : found;
}

size_t decodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& code) {
    const uint32_t a = *p;
    // The lead byte's high bits give the number of continuation bytes; a stray continuation byte
    // (10xxxxxx) or a byte of 0xF8 and above yields 4, which is refused.
    const size_t extra = a < 0x80 ? 0 : (a & 0xE0) == 0xC0 ? 1 : (a & 0xF0) == 0xE0 ? 2 : (a & 0xF8) == 0xF0 ? 3 : 4;
    // The whole sequence must lie before end. For E2 82 AC, extra is 2, so three bytes must
    // remain.
    if (extra == 4 || static_cast<size_t>(end - p) <= extra) return 0;
    code = a & (0x7F >> extra);
    for (size_t i = 1; i <= extra; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Six payload bits per continuation byte: E2 82 AC gives 0x02, then 0x82, then 0x20AC,
        // with length 3.
        code = code << 6 | (p[i] & 0x3F);
    }
    return extra + 1;
}

size_t utf8Length(uint32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

char* putUtf8(char* out, uint32_t code) {
    const size_t extra = utf8Length(code) - 1;
    static const uint8_t kLeadBits[] = {0x00, 0xC0, 0xE0, 0xF0};
    *out++ = static_cast<char>(kLeadBits[extra] | code >> (6 * extra));
    for (size_t i = extra; i > 0; i--) *out++ = static_cast<char>(0x80 | ((code >> (6 * (i - 1))) & 0x3F));
    return out;
}

void utf8ToWide(const char* source, wchar_t* destination, size_t capacity) {
    if (capacity == 0) return;
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* end = s + std::strlen(source);
    // One unit is kept back for the terminator, so at most capacity - 1 units of text are written.
    size_t room = capacity - 1;
    wchar_t* out = destination;
    uint32_t code;
    for (size_t length; s < end && (length = decodeUtf8(s, end, code)) != 0; s += length) {
        if (room == 0) break;
        if (code < 0x10000) {
            *out++ = static_cast<wchar_t>(code);
            room--;
        } else {
            // A pair is written only when both units fit. 0x1F600 becomes D83D DE00; the low ten
            // bits are the same before and after subtracting 0x10000.
            if (room < 2 || code > 0x10FFFF) break;
            *out++ = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            *out++ = static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
            room -= 2;
        }
    }
    *out = 0;
}

void wideToBytes(const wchar_t* source, uint8_t* destination, size_t count) {
    for (size_t i = 0; i < count; i++) {
        // Masking to 16 bits writes one UTF-16 unit even where wchar_t is 32 bits wide.
        const uint32_t unit = static_cast<uint32_t>(source[i]) & 0xFFFF;
        destination[2 * i] = static_cast<uint8_t>(unit);
        destination[2 * i + 1] = static_cast<uint8_t>(unit >> 8);
        if (unit == 0) break;
    }
}

void bytesToWide(const uint8_t* source, wchar_t* destination, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const wchar_t unit = static_cast<wchar_t>(source[2 * i] | source[2 * i + 1] << 8);
        destination[i] = unit;
        if (unit == 0) break;
    }
}

bool isPlainAscii(const char* s) {
    for (; *s != 0; s++) {
        const auto c = static_cast<unsigned char>(*s);
        if (c < 32 || c > 127) return false;
    }
    return true;
}

bool isPlainAscii(const wchar_t* s) {
    for (; *s != 0; s++)
        if (*s < 32 || *s > 127) return false;
    return true;
}

size_t wideLength(const wchar_t* s) {
    const wchar_t* p = s;
    while (*p != 0) p++;
    return static_cast<size_t>(p - s);
}

wchar_t* wideCopy(wchar_t* destination, const wchar_t* source) {
    // The returned pointer is one past the copied terminator, not at it.
    while ((*destination++ = *source++) != 0) {
    }
    return destination;
}

wchar_t* wideCopyN(wchar_t* destination, const wchar_t* source, size_t n) {
    for (size_t i = 0; i < n; i++)
        if ((destination[i] = source[i]) == 0) break;
    // Unlike wideCopy, this returns the start of destination.
    return destination;
}

wchar_t* wideAppend(wchar_t* destination, const wchar_t* source) {
    // Writes at destination's current terminator; destination needs room for both strings.
    wideCopy(destination + wideLength(destination), source);
    return destination;
}

const wchar_t* wideFind(const wchar_t* s, wchar_t unit) {
    for (;; s++) {
        // The match is tested before the terminator, so searching for 0 returns the terminator's
        // position.
        if (*s == unit) return s;
        if (*s == 0) return nullptr;
    }
}

const wchar_t* wideFindLast(const wchar_t* s, wchar_t unit) {
    const wchar_t* found = nullptr;
    for (;; s++) {
        if (*s == unit) found = s;
        if (*s == 0) return found;
    }
}

const wchar_t* wideFindAny(const wchar_t* s, const wchar_t* set) {
    for (; *s != 0; s++)
        if (wideFind(set, *s) != nullptr) return s;
    return nullptr;
}

uint32_t wideToNumber(const wchar_t* s) {
    uint32_t value = 0;
    // Unsigned arithmetic: more than ten digits wrap modulo 2^32.
    for (; *s >= '0' && *s <= '9'; s++) value = value * 10 + static_cast<uint32_t>(*s - '0');
    return value;
}

int wideCompare(const wchar_t* a, const wchar_t* b) {
    for (; *a != 0 && *a == *b; a++, b++) {
    }
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

void wideToUtf8(const wchar_t* text, char* out, size_t capacity) {
    // Five bytes are held back, room for one 4-byte sequence and the terminator, so a code point
    // is never cut.
    char* end = out + capacity - 5;
    char* p = out;
    for (; *text != 0 && p < end; text++) {
        uint32_t code = static_cast<uint32_t>(*text);
        if (code >= 0xD800 && code < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(*++text) - 0xDC00);
        p = putUtf8(p, code);
    }
    *p = 0;
}

void narrowToUtf8(const char* text, char* out, size_t capacity) {
    // The wide copy is limited to capacity units. If it does not fit, it becomes empty, and the
    // output is the empty string.
    wchar_t* wide = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
    if (wide == nullptr) outOfMemory();
    if (!toWide(text, wide, capacity)) wide[0] = 0;
    wideToUtf8(wide, out, capacity);
    std::free(wide);
}
