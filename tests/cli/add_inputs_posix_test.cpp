// ulk a with inputs and names that fight back: inputs that cannot be read,
// links planted where the archive's temporary goes. Linux only: the inputs
// are made with /proc and symbolic links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/ulk_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

// An input that vanishes between listing and opening (a dangling link), and
// one that opens but fails on its first read: with one coder or several, the
// archive holds the rest, both are named, and the code is 6.
TEST(AddCommand, UnreadableInputsAreLeftOutWithAnyNumberOfCoders) {
    TempDir temp;
    writeText(temp / "f1", "first file");
    writeText(temp / "f2", "second file");
    fs::create_symlink(temp / "nowhere", temp.path / "gone");
    const std::string unreadable = "/proc/self/mem";  // opens, but reading offset 0 fails
    for (const char* jobs : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const std::string archive = temp / (std::string("a") + jobs + ".ulk");
        UlkOutput added = ulk({"a", archive, temp / "f1", temp / "gone", unreadable, temp / "f2", "-j", jobs});
        EXPECT_EQ(added.code, 6) << added.err;
        EXPECT_NE(added.err.find("Read error in the file " + unreadable), std::string::npos) << added.err;
        EXPECT_NE(added.err.find("was written without 2 inputs that could not be read: " + (temp / "gone") + ", " +
                                 unreadable),
                  std::string::npos)
            << added.err;
        UlkOutput listed = ulk({"l", archive});
        EXPECT_EQ(listed.code, 0);
        EXPECT_NE(listed.out.find("2 files, 0 folders"), std::string::npos) << listed.out;
        EXPECT_EQ(listed.out.find("mem"), std::string::npos) << listed.out;
        const std::string out = temp / (std::string("out") + jobs);
        EXPECT_EQ(ulk({"x", archive, "-C", out}).code, 0);
        EXPECT_EQ(readText(out + "/f2"), "second file");
    }
}

// The temporary archive is created anew beside the archive: a link planted
// under its name is not written through, and its target stays as it was.
TEST(AddCommand, TemporaryArchiveIsNotWrittenThroughALink) {
    TempDir temp;
    writeText(temp / "f1", "payload");
    writeText(temp / "victim", "the user's file");
    fs::create_symlink(temp / "victim", temp.path / "__ulk_a.ulk.tmp");
    fs::create_symlink(temp / "absent", temp.path / "__ulk_a.ulk.1.tmp");
    UlkOutput added = ulk({"a", temp / "a.ulk", temp / "f1"});
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(readText(temp / "victim"), "the user's file");
    EXPECT_FALSE(fs::exists(temp / "absent"));
    EXPECT_TRUE(fs::is_symlink(temp.path / "__ulk_a.ulk.tmp"));
    EXPECT_FALSE(fs::is_symlink(temp.path / "a.ulk"));
    EXPECT_EQ(ulk({"t", temp / "a.ulk"}).code, 0);
}
