#include "platform/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(Charset, Utf8ToWide) {
    struct Case {
        const char* source;
        size_t capacity;
        std::vector<unsigned> expected;
    } cases[] = {
        {"abc\x80"
         "def",
         16,
         {'a', 'b', 'c'}},  // a lone continuation byte stops the decoding
        {"\xF0\x9F\x98\x80", 16, {0xD83D, 0xDE00}},
        {"a\xF0\x9F\x98\x80", 3, {'a'}},  // one unit of room left: the pair does not fit
        {"abc", 1, {}},
        {"\xC3\xBC\xE6\x97\xA5", 16, {0xFC, 0x65E5}},
        {"\xE6\x97", 16, {}},         // truncated: the terminator is no continuation byte
        {"\xF8\x88\x80\x80\x80", 16, {}},  // five-byte forms do not exist
        {"\xC0\xAF", 16, {0x2F}},    // overlong forms are taken as they come
        {"\xF4\x90\x80\x80", 16, {}},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        wchar_t out[16];
        std::fill(std::begin(out), std::end(out), L'#');
        utf8ToWide(c.source, out, c.capacity);
        size_t i = 0;
        for (; i < c.expected.size(); i++) EXPECT_EQ(static_cast<unsigned>(out[i]), c.expected[i]);
        EXPECT_EQ(out[i], 0);
    }
}

// The codec itself: every length at its edges round-trips, and decoding
// stops at the end it is given rather than at a terminator.
TEST(Charset, Utf8Codec) {
    for (uint32_t code : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        SCOPED_TRACE(code);
        unsigned char bytes[4];
        char* start = reinterpret_cast<char*>(bytes);
        const size_t length = static_cast<size_t>(putUtf8(start, code) - start);
        EXPECT_EQ(length, utf8Length(code));
        uint32_t decoded = 0xFFFFFFFF;
        EXPECT_EQ(decodeUtf8(bytes, bytes + length, decoded), length);
        EXPECT_EQ(decoded, code);
        if (length > 1) {
            EXPECT_EQ(decodeUtf8(bytes, bytes + length - 1, decoded), 0u);  // cut short by end
        }
    }
    const unsigned char stray[] = {0x80, 0x41};
    uint32_t code = 0;
    EXPECT_EQ(decodeUtf8(stray, stray + 2, code), 0u);
}

TEST(Charset, WideBytesRoundTrip) {
    uint8_t bytes[8];
    std::memset(bytes, 0xEE, sizeof bytes);
    wideToBytes(L"A", bytes, 4);
    const uint8_t expected[8] = {0x41, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);

    const uint8_t source[] = {0x3D, 0xD8, 0x00, 0xDE, 'x', 0, 0, 0, 'y', 0};
    wchar_t wide[8];
    std::fill(std::begin(wide), std::end(wide), L'#');
    bytesToWide(source, wide, 5);
    EXPECT_EQ(static_cast<unsigned>(wide[0]), 0xD83Du);
    EXPECT_EQ(static_cast<unsigned>(wide[1]), 0xDE00u);
    EXPECT_EQ(wide[2], L'x');
    EXPECT_EQ(wide[3], 0);
    EXPECT_EQ(wide[4], L'#');  // stops after the 0 unit
}

TEST(Charset, NarrowWideConversion) {
    // "Grüße_日本.txt" from UTF-8 through the wide form and back.
    const char* utf8 = "Gr\xC3\xBC\xC3\x9F" "e_\xE6\x97\xA5\xE6\x9C\xAC.txt";
    wchar_t wide[64];
    utf8ToWide(utf8, wide, 64);
    EXPECT_EQ(wideLength(wide), 12u);
    char narrow[64];
    wchar_t back[64];
    // A code page without these characters fails or puts '?' in their place.
    if (toNarrow(wide, narrow, sizeof narrow) && std::strchr(narrow, '?') == nullptr) {
        ASSERT_TRUE(toWide(narrow, back, 64));
        EXPECT_EQ(wideCompare(back, wide), 0) << narrow;
    }
    EXPECT_TRUE(toNarrow(L"plain", narrow, 6));
    EXPECT_STREQ(narrow, "plain");
    EXPECT_FALSE(toNarrow(L"plain", narrow, 5));  // no room for the terminator
    EXPECT_TRUE(toWide("plain", back, 6));
    EXPECT_FALSE(toWide("plain", back, 5));
}

TEST(Charset, CaseAndAscii) {
    EXPECT_TRUE(equalsIgnoreCaseN("__ulk_tmp", "__ULK_", 6));
    EXPECT_TRUE(equalsIgnoreCase("Read.ME", "read.me"));
    EXPECT_FALSE(equalsIgnoreCase("read", "readme"));
    EXPECT_FALSE(equalsIgnoreCaseN("abc", "abd", 3));
    EXPECT_TRUE(equalsIgnoreCaseN("abc", "abd", 2));
    EXPECT_EQ(upperOem('q'), 'Q');
    EXPECT_EQ(upperAnsi('q'), 'Q');
    EXPECT_EQ(upperAnsi('1'), '1');

    EXPECT_TRUE(isPlainAscii("a b\x7F"));
    EXPECT_FALSE(isPlainAscii("a\x80"));
    EXPECT_FALSE(isPlainAscii("a\x1F"));
    EXPECT_TRUE(isPlainAscii(""));
    EXPECT_TRUE(isPlainAscii(L"abc"));
    EXPECT_FALSE(isPlainAscii(L"\u00FC"));
}

TEST(Charset, WideStringRoutines) {
    wchar_t buffer[16];
    EXPECT_EQ(wideCopy(buffer, L"ab"), buffer + 3);
    wideAppend(buffer, L"cd");
    EXPECT_STREQ(buffer, L"abcd");
    EXPECT_EQ(wideLength(buffer), 4u);
    wchar_t partial[4] = {L'#', L'#', L'#', L'#'};
    wideCopyN(partial, L"xyz", 2);
    EXPECT_EQ(partial[1], L'y');
    EXPECT_EQ(partial[2], L'#');  // no terminator within n
    wideCopyN(partial, L"q", 4);
    EXPECT_EQ(partial[1], 0);
    EXPECT_EQ(partial[2], L'#');  // stops after the 0 unit
    const wchar_t* text = L"a;b;c";
    EXPECT_EQ(wideFind(text, L';'), text + 1);
    EXPECT_EQ(wideFindLast(text, L';'), text + 3);
    EXPECT_EQ(wideFind(text, L'x'), nullptr);
    EXPECT_EQ(wideFindAny(text, L"cb"), text + 2);
    EXPECT_EQ(wideToNumber(L"123x"), 123u);
    EXPECT_EQ(wideToNumber(L"x1"), 0u);
}

TEST(Charset, OemNames) {
    // u-umlaut and a-umlaut in the OEM code page, converted, back again, and in place.
    char ansi[16];
    oemToAnsi("\x81\x84x", ansi, sizeof ansi);
    EXPECT_STRNE(ansi, "\x81\x84x");
    char oem[16];
    ansiToOem(ansi, oem, sizeof oem);
    EXPECT_STREQ(oem, "\x81\x84x");
    char inPlace[16] = "\x81\x84x";
    oemToAnsi(inPlace, inPlace, sizeof inPlace);
    EXPECT_STREQ(inPlace, ansi);
    EXPECT_STREQ(oemToAnsiShared("\x81\x84x"), ansi);
    EXPECT_EQ(upperOem(0x81), 0x9A);  // to U-umlaut
    char tiny[3];
    oemToAnsi("\x81\x84x", tiny, sizeof tiny);  // cut, never overrun
    EXPECT_LE(std::strlen(tiny), 2u);
}
