// The rules that guard what an archive's NTFS blocks may reach: stored
// stream names, and the shape of a security descriptor before the system
// reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/security_descriptor.h"
#include "archive/stream_name.h"
#include "extract/ntfs_test_data.h"

TEST(StreamName, OnlyDataStreamsOfTheFileItself) {
    struct Case {
        std::u16string stored;
        const char16_t* suffix;  // nullptr: refused
    };
    const Case cases[] = {
        {u":Zone.Identifier", u":Zone.Identifier"},
        {u":alt:$DATA", u":alt"},               // the explicit type is the default one
        {u":alt:$data", u":alt"},
        {u":\u65E5\u672C", u":\u65E5\u672C"},  // any letters
        {u"alt", nullptr},                      // no ':' : a file beside the target
        {u"\\evil", nullptr},
        {u":", nullptr},
        {u"", nullptr},
        {u"::$DATA", nullptr},                  // the main stream: the file's own data
        {u":x:$INDEX_ALLOCATION", nullptr},     // another type: a folder of that name
        {u":x:$DATA:y", nullptr},
        {u":x:", nullptr},
        {u":$I30", nullptr},                    // names of the file system's own
        {u":..\\..\\evil", nullptr},            // separators reach other files
        {u":a/b", nullptr},
        {u":..", nullptr},
        {u":.", nullptr},                       // trailing dots and spaces are stripped
        {u":alt.", nullptr},
        {u":alt ", nullptr},
        {u":CON", nullptr},                     // devices
        {u":nul.txt", nullptr},
        {u":COM1", nullptr},
        {u":a\tb", nullptr},                    // control characters
        {std::u16string(u":a\0b", 4), nullptr},  // a 0 would cut the path short
        {u":a\x7F", nullptr},
        {u":a*", nullptr},                      // wildcards and reserved characters
        {u":a?", nullptr},
        {u":a|b", nullptr},
        {u":a<b", nullptr},
        {u":a\"b", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<wchar_t> units(c.stored.begin(), c.stored.end());
        units.push_back(0);
        wchar_t suffix[64] = {};
        const bool accepted = safeStreamSuffix(units.data(), c.stored.size(), suffix, 64);
        std::string shown(c.stored.begin(), c.stored.end());
        ASSERT_EQ(accepted, c.suffix != nullptr) << shown;
        if (accepted) {
            EXPECT_EQ(std::u16string(suffix, suffix + std::char_traits<char16_t>::length(c.suffix)), c.suffix);
        }
    }
    // A name longer than the room for it is refused, never cut.
    wchar_t small[4];
    const wchar_t longName[] = L":abcdef";
    EXPECT_FALSE(safeStreamSuffix(longName, 7, small, 4));
}

TEST(SecurityDescriptor, EveryPartMustLieInsideTheBytes) {
    const std::vector<uint8_t> good = sampleDescriptor();
    ASSERT_TRUE(isValidSecurityDescriptor(good.data(), good.size()));
    // Each case changes one byte of the sample (offset, value) or its length.
    struct Case {
        const char* label;
        size_t offset;
        uint8_t value;
        size_t size;  // 0: unchanged
        bool valid;
    };
    const Case cases[] = {
        {"cut short", 0, 1, good.size() - 1, false},
        {"head only", 0, 1, 20, false},
        {"below the head", 0, 1, 19, false},
        {"revision 2", 0, 2, 0, false},
        {"absolute form", 3, 0x00, 0, false},
        {"owner past the end", 4, 200, 0, false},
        {"owner inside the head", 4, 8, 0, false},
        {"no owner", 4, 0, 0, true},
        {"group past the end", 8, 200, 0, false},
        {"group with 15 sub-authorities", 33, 15, 0, false},
        {"owner with 16 sub-authorities", 21, 16, 0, false},
        {"owner with more sub-authorities than bytes", 21, 15, 0, false},
        {"list size past the end", 46, 200, 0, false},
        {"list revision 3", 44, 3, 0, false},
        {"list revision 4", 44, 4, 0, true},
        {"entry of size 0", 54, 0, 0, false},
        {"entry size not a multiple of 4", 54, 21, 0, false},
        {"entry past the list", 54, 24, 0, false},
        {"more entries than the list holds", 48, 2, 0, false},
        {"list offset past the end", 16, 100, 0, false},
        {"null list", 16, 0, 0, true},
        {"list not present: offset ignored", 2, 0x00, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        if (c.size != 0) bytes.resize(c.size);
        EXPECT_EQ(isValidSecurityDescriptor(bytes.data(), bytes.size()), c.valid) << c.label;
    }
    std::vector<uint8_t> huge = good;
    huge.resize(kMaxSecurityDescriptor + 1);
    EXPECT_FALSE(isValidSecurityDescriptor(huge.data(), huge.size()));
}
