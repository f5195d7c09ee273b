/*
 * Tests the path string helpers: splitting names from folders, stepping through characters under a
 * double-byte code page, stripping prefixes that lead out of a destination, checking and repairing
 * names, extensions, roots, slash conversion, version suffixes and wildcard matching. Most tests
 * run a case table through narrow calls and, where wide forms exist, through the same expectations
 * in wide form. DoubleByteCodePage installs its lead-byte table for its lifetime and restores the
 * previous one on destruction. It must therefore stay alive across every call that depends on it.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/charset.h"

namespace {

// A double-byte code page in which 0x81-0x9F and 0xE0-0xFC are lead bytes.
class DoubleByteCodePage {
public:
    // Saves the active table before replacing it so that the destructor can put it back. Besides
    // the lead flags it sets multibyte.
    DoubleByteCodePage() : saved(leadByteTable()) {
        LeadByteTable table{};
        for (int b = 0x81; b <= 0x9F; b++) table.lead[b] = true;
        for (int b = 0xE0; b <= 0xFC; b++) table.lead[b] = true;
        table.multibyte = true;
        setLeadByteTable(table);
    }
    ~DoubleByteCodePage() { setLeadByteTable(saved); }

private:
    LeadByteTable saved;
};

// Copies the returned text into a std::string, so EXPECT_EQ compares contents rather than
// pointers.
std::string strip(const char* name) { return stripUnsafePrefix(name); }

}  // namespace

// namePart takes what follows the last separator or drive colon, and folderPart keeps that
// separator. cutNamePart also drops the separator unless it is the root, so "C:\\name" keeps
// "C:\\" and "C:" stays whole.
TEST(Paths, NamePartAndFolder) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
        const char* cut;
    } cases[] = {
        {"C:\\dir\\name", "name", "C:\\dir\\", "C:\\dir"},
        {"C:\\name", "name", "C:\\", "C:\\"},
        {"\\name", "name", "\\", "\\"},
        {"dir/name", "name", "dir/", "dir"},
        {"name", "name", "", ""},
        {"C:file", "file", "C:", "C:"},
        {"C:", "", "C:", "C:"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(namePart(c.path), c.name);
        char folder[64];
        folderPart(c.path, folder);
        EXPECT_STREQ(folder, c.folder);
        char cut[64];
        std::strcpy(cut, c.path);
        cutNamePart(cut);
        EXPECT_STREQ(cut, c.cut);
    }
    EXPECT_STREQ(namePart(L"C:\\a\\b.txt"), L"b.txt");
    EXPECT_STREQ(namePart(L"C:b"), L"b");
}

// The byte at path + 5 is a trail byte, so the last character starts at path + 4 and the last real
// separator sits at path + 3. findExtension likewise ignores the trail-byte dot.
TEST(Paths, DoubleByteTrailBackslashStaysInName) {
    DoubleByteCodePage codePage;
    // 0x95 0x5C is one character whose trail byte looks like a backslash.
    const char path[] = "dir\\\x95\x5C";
    EXPECT_EQ(namePart(path), path + 4);
    EXPECT_EQ(lastCharacter(path), path + 4);
    EXPECT_EQ(findLastCharacter(path, '\\'), path + 3);
    EXPECT_EQ(findExtension("a.b\\\x95."), nullptr);  // the '.' is a trail byte
    // A lead byte right before the terminator is one character.
    const char dangling[] = "ab\x95";
    EXPECT_EQ(nextCharacter(dangling + 2), dangling + 3);
}

// Drive letters, roots, server and share names, and leading components made only of dots are
// removed repeatedly, so "C:\\C:\\..\\x" ends as "x". A ".." after a folder is left in place. Each
// case runs both narrow and wide.
TEST(Paths, StripUnsafePrefix) {
    struct Case {
        const char* name;
        const char* tail;
    } cases[] = {
        {"C:\\dir\\f", "dir\\f"},   {"\\\\srv\\share\\a\\b", "a\\b"}, {"/abs/x", "abs/x"},
        {"..\\..\\x", "x"},         {"a\\..\\b", "b"},                {"./a", "a"},
        {"..", ""},                 {"dir\\..", "dir\\.."},           {"\\\\server\\share", "server\\share"},
        {"C:..\\x", "x"},           {"...\\x", "x"},                  {"...x", "...x"},
        {".hidden", ".hidden"},     {"a/../../b", "b"},               {"C:\\C:\\..\\x", "x"},
        {"\\\\?\\C:\\x", "x"},  // "?" and "C:" count as server and share
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip(c.name), c.tail);
        wchar_t wide[64];
        wchar_t wideTail[64];
        toWide(c.name, wide, 64);
        toWide(c.tail, wideTail, 64);
        EXPECT_STREQ(stripUnsafePrefix(wide), wideTail);
    }
    // In-place use, with one buffer as both source and target, must work. A 2000-character input
    // is cut to 1023 characters, which fits the 1024-byte buffer with its terminator.
    char buffer[1024] = "C:\\dir\\f";
    stripUnsafePrefix(buffer, buffer);  // in place
    EXPECT_STREQ(buffer, "dir\\f");
    std::string longName(2000, 'a');
    stripUnsafePrefix(longName.c_str(), buffer);
    EXPECT_EQ(std::strlen(buffer), 1023u);
}

// A colon is valid only as the second character, after a drive letter. Strict repair turns control
// characters and < > | " * ? into '_', while lenient repair changes only misplaced ':' and the
// wildcards '?' and '*'.
TEST(Paths, NameChecksAndRepair) {
    struct Case {
        const char* name;
        bool valid;
        const char* strict;
        const char* lenient;
    } cases[] = {
        {"ab:c", false, "ab_c", "ab_c"},
        {"a:b", true, "a:b", "a:b"},
        {"a\x01z", false, "a_z", "a\x01z"},
        {"", false, "", ""},
        {"C:a:b?", false, "C:a_b_", "C:a_b_"},
        {"x<y>|\"*", false, "x_y____", "x<y>|\"_"},
        {"plain.txt", true, "plain.txt", "plain.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidFileName(c.name), c.valid);
        char buffer[32];
        std::strcpy(buffer, c.name);
        repairFileName(buffer, true);
        EXPECT_STREQ(buffer, c.strict);
        std::strcpy(buffer, c.name);
        repairFileName(buffer, false);
        EXPECT_STREQ(buffer, c.lenient);
    }
}

// findExtension looks only at the name part, so a dot in a folder does not count. hasExtension
// compares without case and takes the extension without its dot.
TEST(Paths, ExtensionsRootsAndSlashes) {
    EXPECT_STREQ(findExtension("dir.x\\name.TXT"), ".TXT");
    EXPECT_EQ(findExtension("dir.x\\name"), nullptr);
    EXPECT_TRUE(hasExtension("a\\b.Exe", "exe"));
    EXPECT_FALSE(hasExtension("a.exe\\b", "exe"));

    // hasWildcards checks the wide mask when it is non-empty and otherwise falls back to the
    // narrow mask.
    EXPECT_TRUE(hasWildcards("a*", nullptr));
    EXPECT_FALSE(hasWildcards("a*", L"ab"));  // a non-empty wide mask decides
    EXPECT_TRUE(hasWildcards("ab", L"a?"));
    EXPECT_TRUE(hasWildcards("a?", L""));

    EXPECT_TRUE(hasDriveLetter("c:x"));
    EXPECT_FALSE(hasDriveLetter("1:x"));
    EXPECT_FALSE(hasDriveLetter(""));
    // pathRoot yields the drive with its backslash, or the server and share with a trailing
    // backslash only if one follows. A server without a share, or a relative path, has no root.
    struct Root {
        const char* path;
        const char* root;
    } roots[] = {
        {"c:\\dir\\x", "c:\\"},    {"\\\\srv\\share\\dir", "\\\\srv\\share\\"},
        {"\\\\srv\\share", "\\\\srv\\share"}, {"\\\\srv", ""}, {"dir\\x", ""},
    };
    for (const auto& r : roots) {
        char root[1024];
        pathRoot(r.path, root);
        EXPECT_STREQ(root, r.root) << r.path;
    }

    // The target needs room for the terminator, so 10 characters need 11 bytes, and a target that
    // is too small gets an empty string. The one-argument form converts in place.
    char source[] = "a/b/c/d/ef";  // 10 characters
    char small[10] = "junk";
    slashesToBackslashes(source, small, sizeof small);
    EXPECT_STREQ(small, "");
    char fits[11];
    slashesToBackslashes(source, fits, sizeof fits);
    EXPECT_STREQ(fits, "a\\b\\c\\d\\ef");
    slashesToBackslashes(source);
    EXPECT_STREQ(source, "a\\b\\c\\d\\ef");
}

// splitVersionSuffix returns the number after ';' and, when asked, cuts the suffix even if it is
// not numeric. A wide name, when given, supplies the number the narrow one lacks and is cut as
// well.
TEST(Paths, VersionSuffix) {
    char name[32] = "file;12";
    EXPECT_EQ(splitVersionSuffix(name, nullptr, true), 12u);
    EXPECT_STREQ(name, "file");
    std::strcpy(name, "file;x");
    EXPECT_EQ(splitVersionSuffix(name, nullptr, true), 0u);
    EXPECT_STREQ(name, "file");
    std::strcpy(name, "file;3");
    EXPECT_EQ(splitVersionSuffix(name, nullptr, false), 3u);
    EXPECT_STREQ(name, "file;3");
    wchar_t wide[32] = L"file;7";
    std::strcpy(name, "file;x");
    EXPECT_EQ(splitVersionSuffix(name, wide, true), 7u);  // the wide number fills in
    EXPECT_STREQ(wide, L"file");
    std::strcpy(name, "plain");
    EXPECT_EQ(splitVersionSuffix(name, nullptr, true), 0u);
    EXPECT_STREQ(name, "plain");
}

// '?' needs exactly one character, and "*." matches names with no extension or with a trailing
// dot. A mask ending in '.' matches the bare name. Matching ignores case unless the third argument
// is true.
TEST(Paths, WildcardMatch) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "anything", true},     {"*.*", "abc", true},      {"*.txt", "a.b.txt", true},
        {"*.txt", "a.TXT", true},    {"*.txt", "a.txt.bak", false}, {"*.", "abc", true},
        {"*.", "abc.", true},        {"*.", "a.bc", false},     {"a?", "a", false},
        {"a?", "ab", true},          {"abc.", "abc", true},     {"a.*", "a", true},
        {"*b*", "aaabccc", true},    {"*b*", "aaaccc", false},  {"?.c", "x.c", true},
        {"", "", true},              {"", "a", false},          {"a*c", "abbbc", true},
    };
    for (const auto& c : cases) EXPECT_EQ(wildcardMatch(c.mask, c.name, false), c.matches) << c.mask << " " << c.name;
    EXPECT_FALSE(wildcardMatch("*.txt", "a.TXT", true));
    EXPECT_FALSE(wildcardMatch("ABC", "abc", true));
}

// A mask without wildcards also selects everything below the folder it names. With a wildcard only
// in the name part, the name's folder must begin with the mask's folder; a wildcard in the folder
// makes the match cover the whole path. Even "*" skips the "__ULK_tmp" entry.
TEST(Paths, MaskMatchesName) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "dir\\file", true},
        {"*", "dir\\__ULK_tmp", false},
        {"dir", "dir\\sub\\file", true},       // a folder selects its contents
        {"DIR\\FILE", "dir\\file", true},
        {"dir", "dirt\\file", false},
        {"dir\\*.txt", "dir\\a.txt", true},
        {"dir\\*.txt", "dir\\sub\\a.txt", true},  // nf begins with mf
        {"dir\\*.txt", "other\\a.txt", false},
        {"d*\\a.txt", "dir\\a.txt", true},        // wildcard folder: whole-path match
        {"a.txt", "dir\\a.txt", false},           // no wildcards: folders must agree
        {"dir\\", "dir\\x", true},                // the mask equals the name's folder
        {"longer-than-name", "short", false},
    };
    for (const auto& c : cases) EXPECT_EQ(maskMatchesName(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}
