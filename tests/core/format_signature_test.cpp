/*
 * formatSignature reads a printf format and lists one kind letter per argument it consumes. The
 * cases show i for int-sized values, l for long, q for 64-bit, z for size-sized and s for a
 * string. Any conversion outside this set makes the signature invalid. sameConversions compares
 * the English and translated signatures, so a translation may reorder its words but must consume
 * the same kinds in the same order.
 */
#include "core/format_signature.h"

#include <gtest/gtest.h>

#include <string>

TEST(FormatSignature, KindsInOrder) {
    struct Case {
        const char* text;
        bool valid;
        const char* kinds;
    } cases[] = {
        {"Close", true, ""},
        {"Extracting %s", true, "s"},
        {"100%% done of %s", true, "s"},
        {"%%s is no conversion", true, ""},
        {"%-20.10s|%5d|%x|%c", true, "siii"},
        {"%*.*s", true, "iis"},
        {"%ld %lld %I64u %llu %zu %td %hd %hhx %ju %#08lX", true, "lqqqzziiql"},
        // Refused: the module's formatter takes no argument for these.
        {"%n", false, ""},
        {"%o", false, ""},
        {"%p", false, ""},
        {"%C %S", false, ""},
        {"%f", false, ""},
        {"%.2e", false, ""},
        {"%g %a", false, ""},
        {"%Lf", false, ""},
        {"%qd", false, ""},
        {"%Id", false, ""},
        {"%I32d", false, ""},
        {"%ls", false, ""},
        {"%lc", false, ""},
        {"%hs", false, ""},
        {"%s%hn", false, ""},
        {"%1$s", false, ""},
        {"50%", false, ""},
        {"%y", false, ""},
        {"%Ls", false, ""},
        {"%lp", false, ""},
    };
    for (const Case& c : cases) {
        const FormatSignature signature = formatSignature(c.text);
        EXPECT_EQ(signature.valid, c.valid) << c.text;
        if (c.valid) {
            EXPECT_STREQ(signature.kinds, c.kinds) << c.text;
        }
    }
    // 33 conversions are refused. Cut to 64 characters the string holds 32 and is accepted, so 32
    // is the most allowed.
    std::string many;
    for (int i = 0; i < 33; ++i) many += "%s";
    EXPECT_FALSE(formatSignature(many.c_str()).valid);
    many.resize(64);
    EXPECT_TRUE(formatSignature(many.c_str()).valid);
}

// %d and %x match, since both take an int. %lu against %I64u (l against q) does not match, nor
// does %d against %*d, whose star adds an int. An invalid format on either side gives false, even
// when both sides are the same %n.
TEST(FormatSignature, TranslationMustConsumeTheSameArguments) {
    struct Case {
        const char* english;
        const char* translated;
        bool same;
    } cases[] = {
        {"Extracting %s", "Entpacke %s", true},
        {"Extracting %s", "%-30s wird entpackt (100%%)", true},
        {"Error", "Fehler", true},
        {"Cannot open %s", "%s%s%s%s", false},
        {"Cannot open %s", "%p|%p", false},
        {"Cannot open %s", "kann nicht", false},
        {"Cannot open %s", "%n", false},
        {"Cannot open %s", "%d", false},
        {"%s: %d", "%d: %s", false},
        {"%d of %s", "%x von %s", true},
        {"%d of %s", "%o of %s", false},
        {"%d of %s", "%I32d of %s", false},
        {"%s", "%ls", false},
        {"%lu", "%lx", true},
        {"%lu", "%I64u", false},
        {"%d", "%*d", false},
        {"Close", "50% fertig", false},
        {"%n", "%n", false},
    };
    // The translated text names a failing case.
    for (const Case& c : cases) EXPECT_EQ(sameConversions(c.english, c.translated), c.same) << c.translated;
}
