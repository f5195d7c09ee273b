// The names an entry is shown and written under, and the containment check
// that refuses the ones that would leave the destination.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "archive/archive.h"
#include "extract/entry_names.h"
#include "platform/charset.h"
#include "support/temp_dir.h"

namespace {

// The working names of an entry with these stored names (the narrow one
// already in the ANSI code page, '\\' separators as the reader leaves them).
EntryNames namesOf(const char* narrow, const wchar_t* wide = nullptr) {
    FileHeader header;
    std::strcpy(header.fileName, narrow);
    if (wide != nullptr) {
        std::wcscpy(header.fileNameW, wide);
        header.flags |= FileUnicodeName;
    }
    return workingNames(header);
}

std::string native(std::string name) {
#ifndef _WIN32
    for (char& c : name)
        if (c == '\\') c = '/';
#endif
    return name;
}

}  // namespace

TEST(EntryNames, WorkingNamesAndTheirVerdict) {
    struct Case {
        const char* narrow;
        const wchar_t* wide;
        const char* working;  // with '\\' for the native separator; nullptr: the wide name in narrow text
        bool inside;
    } cases[] = {
        {"dir\\f.txt", nullptr, "dir\\f.txt", true},
        {"..\\..\\etc\\passwd", nullptr, "etc\\passwd", true},
        {"C:\\Windows\\x.dll", nullptr, "Windows\\x.dll", true},
        {"\\\\srv\\share\\a", nullptr, "a", true},
        // The wide name wins when it converts to a valid narrow name.
        {"caf?.txt", L"caf\u00e9.txt", nullptr, true},
        {"ok.txt", L"..\\up.txt", "up.txt", true},
        {"ok.txt", L"CON", "CON", false},
        // Both forms are checked: a wide name the narrow one cannot stand for
        // is still refused.
        {"ok.txt", L"dir\\a:b", "ok.txt", false},
        {"dir\\nul.txt", nullptr, "dir\\nul.txt", false},
        {"file:stream", nullptr, "file:stream", false},
        {"name. ", nullptr, "name. ", false},
        {"..", nullptr, "", false},
    };
    ExtractOptions testRun;
    testRun.mode = ExtractMode::Test;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        const EntryNames names = namesOf(c.narrow, c.wide);
        char narrowed[64] = {};
        if (c.working == nullptr) ASSERT_TRUE(toNarrow(c.wide, narrowed, sizeof narrowed));
        EXPECT_EQ(names.working, c.working != nullptr ? native(c.working) : std::string(narrowed));
        EXPECT_EQ(names.useWide, c.wide != nullptr);
        EXPECT_EQ(staysInsideDestination(testRun, names), c.inside);
    }
}

TEST(EntryNames, ALinkInsideTheDestinationIsNotFollowed) {
    TempDir temp;
    fs::create_directory(temp.path / "out");
    std::error_code linkError;
    fs::create_directory_symlink(temp.path, temp.path / "out" / "link", linkError);
    if (linkError) GTEST_SKIP() << "this system makes no folder links here: " << linkError.message();
    ExtractOptions run;
    std::strcpy(run.destination, (temp / "out/").c_str());
    EXPECT_FALSE(staysInsideDestination(run, namesOf("link\\x.txt")));
    EXPECT_TRUE(staysInsideDestination(run, namesOf("real\\x.txt")));
    // A test run creates nothing, so it walks nothing.
    run.mode = ExtractMode::Test;
    EXPECT_TRUE(staysInsideDestination(run, namesOf("link\\x.txt")));
}

TEST(EntryNames, DestinationNamesJoinOrRefuseWhatDoesNotFit) {
    ExtractOptions run;
    std::strcpy(run.destination, "out/");
    const auto joined = destinationNames(run, namesOf("d\\f.txt", L"d\\f.txt"));
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(std::string(joined->name), native("out\\d\\f.txt"));
    EXPECT_NE(joined->wideOrNull(), nullptr);
    EXPECT_EQ(destinationNames(run, namesOf("plain.txt"))->wideOrNull(), nullptr);

    const std::string longFolder(1000, 'a');
    std::strcpy(run.destination, (longFolder + "/").c_str());
    EXPECT_TRUE(destinationNames(run, namesOf(std::string(22, 'b').c_str())).has_value());
    EXPECT_FALSE(destinationNames(run, namesOf(std::string(23, 'b').c_str())).has_value());
}
