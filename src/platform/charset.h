#pragma once
// Character-set services: stepping over double-byte narrow strings, OEM/ANSI
// conversion, narrow/wide conversion, UTF-8 decoding, the little-endian byte
// form of wide strings, case-insensitive comparison and the wide-string
// routines. Everything works on NUL-terminated strings in caller buffers.
//
// Narrow strings are in the system ANSI code page (on POSIX: UTF-8). Wide
// strings hold UTF-16 units on every platform, also where wchar_t is 32 bits
// wide; surrogate pairs stay two units and are combined only when a wide name
// is converted to UTF-8.
#include <cstddef>
#include <cstdint>

// One flag per byte value: a lead byte of a double-byte character in the ANSI
// code page; multibyte is set when that code page has characters of more than
// one byte. Built once at start-up, read-only afterwards.
struct LeadByteTable {
    bool lead[256];
    bool multibyte;
};

// Narrow strings in UTF-8 instead of the ANSI code page, for the whole
// process: the command-line tool takes its arguments as UTF-16 and works in
// UTF-8, and the file calls go through the wide system calls. The module
// never switches (its dialogs are ANSI). POSIX narrow strings are UTF-8 always.
void useUtf8NarrowNames();
bool narrowNamesAreUtf8();

// Fills the table from the system. On POSIX, where narrow names are UTF-8,
// every byte of a multi-byte sequence is >= 0x80 and never mistaken for an
// ASCII separator, so byte-wise stepping is exact and the table stays empty.
void buildLeadByteTable();
const LeadByteTable& leadByteTable();
// Replaces the table (another code page, or a double-byte one in tests).
void setLeadByteTable(const LeadByteTable& table);

// Position of the character after the one at p (p must not be at the terminator).
const char* nextCharacter(const char* p);
inline char* nextCharacter(char* p) { return const_cast<char*>(nextCharacter(static_cast<const char*>(p))); }

// First and last position of a byte value, testing only the first byte of each
// character; nullptr when absent.
const char* findCharacter(const char* s, int value);
const char* findLastCharacter(const char* s, int value);
inline char* findCharacter(char* s, int value) {
    return const_cast<char*>(findCharacter(static_cast<const char*>(s), value));
}
inline char* findLastCharacter(char* s, int value) {
    return const_cast<char*>(findLastCharacter(static_cast<const char*>(s), value));
}

// OEM <-> ANSI. Source and destination may be the same buffer; the result is
// cut to capacity - 1 bytes (on POSIX one OEM byte can become three UTF-8
// bytes). Characters the target cannot show become '_'.
void oemToAnsi(const char* source, char* destination, size_t capacity);
void ansiToOem(const char* source, char* destination, size_t capacity);
// Converts into one static buffer of the process, valid until the next call.
const char* oemToAnsiShared(const char* source);

// Narrow (ANSI) <-> wide (UTF-16). True when the whole string, terminator
// included, was converted into the destination; never writes more than
// capacity bytes or units. On failure the destination holds an empty or
// partial but terminated string (when capacity > 0).
bool toNarrow(const wchar_t* source, char* destination, size_t capacity);
bool toWide(const char* source, wchar_t* destination, size_t capacity);

// UTF-8 to UTF-16; stops at the first malformed sequence or when room runs
// out, keeps what was decoded and always terminates (capacity > 0).
void utf8ToWide(const char* source, wchar_t* destination, size_t capacity);

// The UTF-8 codec, one code point at a time, for every conversion that
// reads or writes UTF-8 itself. Overlong forms and surrogates are passed
// through; callers that must refuse them check the code and its length.
// The code point that starts at p, reading no further than end: its length
// in bytes (1 to 4), or 0 for a stray continuation byte, an invalid lead
// byte or a sequence cut short by end or by a byte that does not continue it.
size_t decodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& code);
// The bytes code takes in UTF-8 (1 to 4; code below 0x200000).
size_t utf8Length(uint32_t code);
// Writes code as UTF-8 at out; returns the position after it.
char* putUtf8(char* out, uint32_t code);

// Wide (pairs joined) or narrow text to UTF-8, cut to capacity bytes
// (at least 5) with whole code points, always terminated.
void wideToUtf8(const wchar_t* text, char* out, size_t capacity);
void narrowToUtf8(const char* text, char* out, size_t capacity);

// Wide strings as bytes, low byte first; at most count units, stopping after
// the first 0 unit has been copied.
void wideToBytes(const wchar_t* source, uint8_t* destination, size_t count);
void bytesToWide(const uint8_t* source, wchar_t* destination, size_t count);

// Case-insensitive equality of narrow strings (over the first count characters
// for the N form).
bool equalsIgnoreCase(const char* a, const char* b);
bool equalsIgnoreCaseN(const char* a, const char* b, size_t count);

// One OEM character upper-cased through the ANSI code page.
unsigned char upperOem(unsigned char c);
// One ANSI byte upper-cased as a single character.
unsigned char upperAnsi(unsigned char c);

// Every character lies between 32 and 127 (the empty string qualifies).
bool isPlainAscii(const char* s);
bool isPlainAscii(const wchar_t* s);

// Wide-string routines.
size_t wideLength(const wchar_t* s);
// Copies with the terminator; returns the position after the terminator in destination.
wchar_t* wideCopy(wchar_t* destination, const wchar_t* source);
// Copies at most n units, stopping after a 0 unit; adds no terminator when
// the first n units hold none.
wchar_t* wideCopyN(wchar_t* destination, const wchar_t* source, size_t n);
wchar_t* wideAppend(wchar_t* destination, const wchar_t* source);
const wchar_t* wideFind(const wchar_t* s, wchar_t unit);
const wchar_t* wideFindLast(const wchar_t* s, wchar_t unit);
const wchar_t* wideFindAny(const wchar_t* s, const wchar_t* set);
inline wchar_t* wideFind(wchar_t* s, wchar_t unit) {
    return const_cast<wchar_t*>(wideFind(static_cast<const wchar_t*>(s), unit));
}
inline wchar_t* wideFindLast(wchar_t* s, wchar_t unit) {
    return const_cast<wchar_t*>(wideFindLast(static_cast<const wchar_t*>(s), unit));
}
// Decimal value of the leading digits, 0 when there are none.
uint32_t wideToNumber(const wchar_t* s);
int wideCompare(const wchar_t* a, const wchar_t* b);
