/*
 * Tests the file system layer: DOS and FILETIME conversions in TimeValue, directory search through
 * FileFinder and findOne, folder creation, attributes, removal, folder times and full path
 * expansion. Case tables write paths with backslashes, and native() turns them into platform paths
 * before use; most tests run in the TempFolder fixture's fresh folder. Narrow and wide names are
 * passed side by side. When a wide name is given it carries the name, and the narrow one may be
 * empty.
 */
#include "platform/fs_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/paths.h"
#include "platform_fixture.h"

namespace fs = std::filesystem;
using FileSystem = TempFolder;

namespace {

// Rewrites each backslash as the platform separator, so one case table serves both separator
// styles.
std::string native(std::string path) {
    for (char& c : path)
        if (c == '\\') c = kNativeSeparator;
    return path;
}

// Runs a full search and keeps only each entry's name part. entry.name carries the folder too, so
// this makes the results independent of the root.
std::set<std::string> findAll(const std::string& mask) {
    std::set<std::string> names;
    FileFinder finder;
    finder.setMask(mask.c_str());
    FoundEntry entry;
    while (finder.next(entry)) names.insert(namePart(entry.name));
    return names;
}

}  // namespace

// DOS time stores seconds halved, so 31 s packs as 15 and unpacks as 30. The year is stored as
// 2001 - 1980 = 21 in the top seven bits, and the sub-second remainder is dropped.
TEST(TimeValue, DosDateTime) {
    TimeValue time;
    time.year = 2001;
    time.month = 12;
    time.day = 17;
    time.hour = 10;
    time.minute = 20;
    time.second = 31;
    time.remainder = 1234;
    const uint32_t dos = time.toDosTime();
    EXPECT_EQ(dos & 0x1F, 15u);
    EXPECT_EQ(dos, 15u | 20u << 5 | 10u << 11 | 17u << 16 | 12u << 21 | 21u << 25);
    TimeValue back;
    back.fromDosTime(dos);
    EXPECT_EQ(back.year, 2001u);
    EXPECT_EQ(back.month, 12u);
    EXPECT_EQ(back.day, 17u);
    EXPECT_EQ(back.hour, 10u);
    EXPECT_EQ(back.minute, 20u);
    EXPECT_EQ(back.second, 30u);
    EXPECT_EQ(back.remainder, 0u);
    // A default-constructed TimeValue counts as unset.
    EXPECT_FALSE(TimeValue().isSet());
}

// A file from 1970 (as build systems stamp them) must not come back from the
// packed field as 2098.
TEST(TimeValue, DosDateTimeOutsideItsYearsTakesTheNearestEnd) {
    // Years before 1980 clamp to the earliest DOS value and years after 2107 to the latest,
    // whatever the month, day and hour.
    struct Case {
        uint32_t year;
        uint32_t expected;
    } cases[] = {
        {1970, 0x00210000},   // 1980-01-01 00:00:00
        {1979, 0x00210000},
        {2108, 0xFF9FBF7D},   // 2107-12-31 23:59:58
        {9999, 0xFF9FBF7D},
    };
    for (const Case& c : cases) {
        TimeValue time;
        time.year = c.year;
        time.month = 6;
        time.day = 15;
        time.hour = 12;
        EXPECT_EQ(time.toDosTime(), c.expected) << c.year;
    }
}

// remainder keeps the part below one second, in 100 ns units, so converting back reproduces the
// original value exactly, odd digits included.
TEST(TimeValue, FileTimeRoundTrip) {
    // 2009-07-15 and 1999-01-31 in 100 ns units since 1601, with odd fractions.
    for (uint64_t fileTime : {128920032001234567ull, 125596584009999999ull, 132000000000000001ull}) {
        TimeValue time;
        time.fromFileTime(fileTime);
        ASSERT_TRUE(time.isSet());
        EXPECT_EQ(time.remainder, fileTime % 10000000);
        EXPECT_EQ(time.toFileTime(), fileTime);
    }
}

// A finder without a mask yields nothing. A folder that holds only its dot entries yields no
// entries at all.
TEST_F(FileSystem, FinderSkipsDotEntriesAndMatchesMask) {
    FileFinder empty;
    FoundEntry entry;
    EXPECT_FALSE(empty.next(entry));  // no mask
    fs::create_directory(root / "only-empty");
    EXPECT_TRUE(findAll(path("only-empty") + kNativeSeparator + "*").empty());

    writeFile("a.txt", "abc");
    writeFile("b.dat", "");
    fs::create_directory(root / "sub");
    EXPECT_EQ(findAll(path("*")), (std::set<std::string>{"a.txt", "b.dat", "only-empty", "sub"}));
    EXPECT_EQ(findAll(path("*.txt")), (std::set<std::string>{"a.txt"}));

    // Without wildcards the mask finds just the named entry. entry.name holds the whole path as
    // given, and an ASCII name leaves wideName empty.
    FileFinder finder;
    finder.setMask(path("a.txt").c_str());
    ASSERT_TRUE(finder.next(entry));
    EXPECT_STREQ(entry.name, path("a.txt").c_str());
    EXPECT_EQ(entry.size, 3u);
    EXPECT_FALSE(entry.isFolder);
    EXPECT_EQ(entry.wideName[0], 0);  // plain ASCII: no wide twin
    EXPECT_TRUE(entry.modificationTime.isSet());
    EXPECT_EQ(entry.dosTime, entry.modificationTime.toDosTime());
    EXPECT_FALSE(finder.next(entry));
    finder.setMask(path("sub").c_str());  // a new mask starts a new search
    ASSERT_TRUE(finder.next(entry));
    EXPECT_TRUE(entry.isFolder);
}

// findOne looks up one exact name. A wildcard mask is not expanded, so it fails even when a
// matching file exists.
TEST_F(FileSystem, FindOne) {
    writeFile("one", "12345");
    FoundEntry entry;
    EXPECT_FALSE(findOne(path("o*").c_str(), nullptr, entry));  // patterns are not searched
    EXPECT_FALSE(findOne(path("missing").c_str(), nullptr, entry));
    ASSERT_TRUE(findOne(path("one").c_str(), nullptr, entry));
    EXPECT_EQ(entry.size, 5u);
}

// The narrow mask from toNarrow may be lossy, so the search must rely on the wide mask. The
// non-ASCII result keeps its wideName, which pathExists and removeFile then use with an empty
// narrow name.
TEST_F(FileSystem, WideNamesAreCreatedAndFound) {
    std::ofstream(root / unicodePath(kUnicodeName)) << "x";
    const std::vector<wchar_t> mask = widePath("*.txt");
    char narrowMask[1024];
    toNarrow(mask.data(), narrowMask, sizeof narrowMask);  // may lose characters on a narrow code page
    FileFinder finder;
    finder.setMask(narrowMask, mask.data());
    FoundEntry entry;
    ASSERT_TRUE(finder.next(entry));
    ASSERT_NE(entry.wideName[0], 0);  // not plain ASCII: the wide twin stays
    EXPECT_EQ(wideCompare(namePart(entry.wideName), wideOf(kUnicodeName).data()), 0);
    EXPECT_TRUE(pathExists("", entry.wideName));
    EXPECT_TRUE(removeFile("", entry.wideName));
    EXPECT_FALSE(std::filesystem::exists(root / unicodePath(kUnicodeName)));
}

// With skipLast the final component is taken as a file name and not created. A trailing separator
// makes the last component a folder, as in the third case.
TEST_F(FileSystem, CreateFolderPath) {
    struct Case {
        const char* path;
        bool skipLast;
        std::vector<const char*> folders;
        const char* absent;
    } cases[] = {
        {"a\\b\\c", false, {"a", "a\\b", "a\\b\\c"}, nullptr},
        {"d\\e\\f", true, {"d", "d\\e"}, "d\\e\\f"},
        {"g\\h\\i\\", true, {"g", "g\\h", "g\\h\\i"}, nullptr},
        {"j", false, {"j"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string full = path(native(c.path));
        createFolderPath(full.c_str(), nullptr, c.skipLast);
        for (const char* folder : c.folders) EXPECT_TRUE(isFolderAttributes(getAttributes(path(native(folder)).c_str(), nullptr))) << folder;
        if (c.absent != nullptr) {
            EXPECT_FALSE(pathExists(path(native(c.absent)).c_str(), nullptr));
        }
    }
    // Again over existing levels, and through a wide path.
    createFolderPath(path(native("a\\b\\c")).c_str(), nullptr, false);
    const std::string tail = std::string("w\xC3\xBC") + kNativeSeparator + "\xE6\x97\xA5";
    createFolderPath("", widePath(tail).data(), false);
    EXPECT_TRUE(fs::is_directory(root / unicodePath(tail)));
}

// createOneFolder returns FolderCreated for a new folder, FolderFailed when the folder already
// exists, and FolderBadPath when the parent is missing.
TEST_F(FileSystem, CreateOneFolderResults) {
    EXPECT_EQ(createOneFolder(path("new").c_str(), nullptr, 0), FolderCreated);
    EXPECT_EQ(createOneFolder(path("new").c_str(), nullptr, 0), FolderFailed);
    EXPECT_EQ(createOneFolder(path(native("none\\deeper")).c_str(), nullptr, 0), FolderBadPath);
}

// For a missing path getAttributes returns kInvalidAttributes, which isFolderAttributes must not
// read as a folder. clearAttributes drops the read-only bit, and a second removeFile fails.
TEST_F(FileSystem, AttributesExistenceRemoval) {
    EXPECT_EQ(getAttributes(path("missing").c_str(), nullptr), kInvalidAttributes);
    EXPECT_FALSE(isFolderAttributes(kInvalidAttributes));
    EXPECT_FALSE(pathExists(path("missing").c_str(), nullptr));
    writeFile("f", "x");
    const std::string f = path("f");
    EXPECT_TRUE(pathExists(f.c_str(), nullptr));
    EXPECT_FALSE(isFolderAttributes(getAttributes(f.c_str(), nullptr)));
    EXPECT_TRUE(isFolderAttributes(getAttributes(root.string().c_str(), nullptr)));
    EXPECT_TRUE(setAttributes(f.c_str(), nullptr, kAttrReadOnly));
    EXPECT_TRUE(getAttributes(f.c_str(), nullptr) & kAttrReadOnly);
    EXPECT_TRUE(clearAttributes(f.c_str(), nullptr));
    EXPECT_FALSE(getAttributes(f.c_str(), nullptr) & kAttrReadOnly);
    EXPECT_TRUE(removeFile(f.c_str(), nullptr));
    EXPECT_FALSE(removeFile(f.c_str(), nullptr));
    EXPECT_FALSE(pathExists(f.c_str(), nullptr));
}

// The test is skipped where a folder cannot carry the read-only bit. Otherwise setting times must
// work despite the bit and leave it set; the DOS value built here is 2005-06-15 12:00:00.
TEST_F(FileSystem, FolderTimesOnReadOnlyFolder) {
    fs::create_directory(root / "ro");
    const std::string folder = path("ro");
    ASSERT_TRUE(setAttributes(folder.c_str(), nullptr, kAttrReadOnly));
    if (!(getAttributes(folder.c_str(), nullptr) & kAttrReadOnly)) GTEST_SKIP() << "folders cannot be read-only here";
    TimeValue modification;
    modification.fromDosTime((2005u - 1980u) << 25 | 6u << 21 | 15u << 16 | 12u << 11);
    setFolderTimes(folder.c_str(), nullptr, &modification, nullptr, nullptr);
    FoundEntry entry;
    ASSERT_TRUE(findOne(folder.c_str(), nullptr, entry));
    EXPECT_EQ(entry.dosTime, modification.toDosTime());
    EXPECT_TRUE(getAttributes(folder.c_str(), nullptr) & kAttrReadOnly);
    clearAttributes(folder.c_str(), nullptr);
}

// makeFullPath resolves . and .. against the current folder, and it works when source and target
// are the same buffer.
TEST_F(FileSystem, MakeFullPath) {
    char full[1024];
    makeFullPath(native("x\\..\\y\\.\\z").c_str(), full);
    const std::string expected = (fs::current_path() / "y" / "z").string();
    EXPECT_STREQ(full, expected.c_str());
    char same[1024];
    std::strcpy(same, root.string().c_str());
    makeFullPath(same, same);
    EXPECT_STREQ(same, root.string().c_str());
}
