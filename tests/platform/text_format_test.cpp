#include "platform/text_format.h"

#include "core/format_signature.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Formats through ours and the C library's into buffers of several sizes and
// expects the same text, terminator and returned length from both.
template <typename... Args>
void expectSameAsLibrary(const char* format, Args... args) {
    for (size_t size : {size_t(0), size_t(1), size_t(5), size_t(200)}) {
        SCOPED_TRACE(std::string(format) + " into " + std::to_string(size) + " bytes");
        char ours[200], library[200];
        std::memset(ours, '#', sizeof ours);
        std::memset(library, '#', sizeof library);
        EXPECT_EQ(formatText(ours, size, format, args...), std::snprintf(library, size, format, args...));
        EXPECT_EQ(0, std::memcmp(ours, library, sizeof ours));
    }
}

std::string formatted(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    formatTextV(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

TEST(TextFormat, AgreesWithTheLibrary) {
    expectSameAsLibrary("plain text, no conversion");
    expectSameAsLibrary("100%% done");
    expectSameAsLibrary("Extracting %s", "folder\\file.txt");
    expectSameAsLibrary("[%12s][%-12s][%.3s][%5.2s]", "right", "left", "cut here", "ab");
    expectSameAsLibrary("[%.*s][%*s][%-*s]", 4, "precision", -6, "neg", 7, "width");
    expectSameAsLibrary("[%.*s]", -1, "a negative precision is none");
    expectSameAsLibrary("%s%c%s", "C:\\dest", '\\', "*.tmp");
    expectSameAsLibrary("[%c][%3c][%-3c]", 'a', 'b', 'c');
    expectSameAsLibrary("%d %d %d %i", 0, INT_MIN, INT_MAX, -1);
    expectSameAsLibrary("[%5d][%-5d][%05d][%+d][% d][%+05d]", 42, 42, -42, 7, 7, -3);
    expectSameAsLibrary("[%.0d][%.3d][%8.3d][%08.3d][%-8.3d]", 0, 7, -7, 7, 7);
    expectSameAsLibrary("%u %u %lu %llu %zu", 0u, UINT_MAX, ULONG_MAX, ULLONG_MAX, SIZE_MAX);
    expectSameAsLibrary("%ld %lld %lld", LONG_MIN, LLONG_MIN, LLONG_MAX);
    expectSameAsLibrary("%hhu %hhd %hu %hd", 300, 200, 70000, 40000);
    expectSameAsLibrary("%x %X %08x %#x %#X %#x %#010x", 0xDEADBEEFu, 0xBEEFu, 0xABCu, 255u, 255u, 0u, 1u);
    expectSameAsLibrary("%jd %td %zd", intmax_t(-5), ptrdiff_t(-6), ptrdiff_t(7));
    expectSameAsLibrary("%s moved to %s (%u of %d)", "a", "b", 3u, 10);
}

// What the library would do differently: conversions the installer has no
// use for, and texts no conforming caller passes, as a translated message may.
TEST(TextFormat, ForeignConversionsAreShownAndReadNothing) {
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"a%nb %s", "a%nb x"},     // never stores anything
        {"%hn%lln %s", "%hn%lln x"},
        {"%f %s", "%f x"},
        {"%p%o %s", "%p%o x"},
        {"%5.2lf|%s", "%5.2lf|x"},
        {"ends in %", "ends in %"},
        {"ends in %-5", "ends in %-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatted(c.format, "x"), c.expected);
    }
    EXPECT_EQ(formatted("%I64u %I64d", 18446744073709551615ull, -5ll), "18446744073709551615 -5");
    EXPECT_EQ(formatted("[%s][%.3s]", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)),
              "[(null)][(nu]");
}

// A huge width costs a bounded loop; the text is cut to the buffer and ends.
TEST(TextFormat, HugeWidthsStayBounded) {
    char text[8];
    const int length = formatText(text, sizeof text, "%2000000000d|%*s", 5, -1000000, "x");
    EXPECT_GT(length, 60000);
    EXPECT_LT(length, 200000);
    EXPECT_STREQ(text, "       ");
}

// The translation check accepts exactly the conversions the formatter
// implements: one it prints as written takes no argument, so a check that
// counted it would let "%o of %s" stand for "%d of %s" and the %s take the
// number for a text.
TEST(TextFormat, TranslationCheckAcceptsWhatItImplements) {
    const char* const conversions[] = {
        "%d",   "%i",   "%u",   "%x",    "%X",    "%c",    "%s",  "%hhd", "%hd",  "%ld",  "%lld", "%I64d",
        "%zu",  "%jd",  "%td",  "%-5d",  "%+05i", "%#x",   "%*d", "%.*s", "%o",   "%p",   "%C",   "%S",
        "%f",   "%F",   "%e",   "%E",    "%g",    "%G",    "%a",  "%A",   "%Lf",  "%lf",  "%qd",  "%Id",
        "%I32d", "%I64", "%ls",  "%lc",   "%hs",   "%Ls",   "%lp", "%n",   "%hn",  "%1$s", "%y",   "%",
        "%l",   "%5",
    };
    for (const char* conversion : conversions) {
        // Zeros of the widest kind stand for every argument it could take.
        const bool implemented = formatted(conversion, 0LL, 0LL) != conversion;
        EXPECT_EQ(formatSignature(conversion).valid, implemented) << conversion;
    }
    EXPECT_FALSE(sameConversions("%d of %s", "%o of %s"));
    EXPECT_TRUE(sameConversions("%d of %s", "%x of %s"));
}
