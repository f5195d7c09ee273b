/*
 * Tests the checks applied to archived names before they are written out. isSafeArchivedName
 * refuses upward escapes, absolute and drive paths, UNC and device prefixes, and reserved device
 * names with any extension or trailing space. It also refuses components ending in a dot or space
 * and any ':' stream syntax; for ASCII names the wide form must agree. The second test pairs
 * stripUnsafePrefix with the check, and the fixture tests run pathStaysInside against real
 * folders, linked ones included.
 */
#include "platform/safe_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/charset.h"
#include "platform/paths.h"

// A device name counts only when it is the whole part before the first dot, trailing spaces aside.
// So "CONSOLE.txt", "COM10", "LPT0" and "my con\\aux stuff" pass, while "AUX .txt" and "prn.
// .tar.gz" fail. Superscript digits after COM or LPT are refused in one-byte and UTF-8 forms.
TEST(SafePath, ArchivedNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"dir\\file.txt", true},
        {"dir/sub/file", true},
        {".hidden", true},
        {"a..b", true},
        {"CONSOLE.txt", true},
        {"COM10", true},
        {"LPT0", true},
        {"my con\\aux stuff", true},
        {"dir\\", true},
        {"..\\x", false},
        {"a/../b", false},
        {"a\\..", false},
        {"..", false},
        {"", false},
        {"\\abs", false},
        {"/abs", false},
        {"C:\\x", false},
        {"C:x", false},
        {"\\\\srv\\share\\x", false},
        {"\\\\?\\C:\\x", false},
        {"\\??\\C:\\x", false},
        {"CON", false},
        {"con", false},
        {"dir\\Nul.txt", false},
        {"AUX .txt", false},
        {"PRN.", false},
        {"prn. .tar.gz", false},
        {"COM1", false},
        {"lpt9.log", false},
        {"COM\xB9", false},             // superscript one, one-byte ANSI form
        {"LPT\xC2\xB3.txt", false},     // superscript three, UTF-8 form
        {"COM\xC2\xB2", false},
        {"CONIN$", false},
        {"conout$.x", false},
        {"dir\\CLOCK$", false},
        {"name.", false},
        {"name ", false},
        {"dir.\\x", false},
        {"dir \\x", false},
        {"file:stream", false},
        {"dir\\file::$DATA", false},
        {"dir::$INDEX_ALLOCATION\\x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSafeArchivedName(c.name), c.safe);
        wchar_t wide[64];
        // Only plain ASCII names go through toWide here, because the narrow non-ASCII cases depend
        // on their encoding.
        if (isPlainAscii(c.name)) {
            ASSERT_TRUE(toWide(c.name, wide, 64));
            EXPECT_EQ(isSafeArchivedName(wide), c.safe);
        }
    }
    EXPECT_FALSE(isSafeArchivedName(L"COM\u00B9.txt"));
    EXPECT_FALSE(isSafeArchivedName(L"lpt\u00B2"));
    EXPECT_TRUE(isSafeArchivedName(L"COM\u00B4"));
    EXPECT_TRUE(isSafeArchivedName(L"Gr\u00FC\u00DFe_\u65E5\u672C.txt"));
}

TEST(SafePath, StripThenCheckLeavesNothingOutside) {
    // Whatever the stripping leaves either stays below the destination or is refused.
    const char* hostile[] = {"..\\..\\x", "C:..\\x", "\\\\srv\\share\\..\\x", "/etc/passwd", "a\\..", "..",
                             "\\\\?\\C:\\x", "x\\..\\..\\y"};
    // The loop skips tails that the check refuses. Any accepted tail must contain no ".." and must
    // not begin with a separator.
    for (const char* name : hostile) {
        const char* tail = stripUnsafePrefix(name);
        if (!isSafeArchivedName(tail)) continue;
        EXPECT_EQ(std::string(tail).find(".."), std::string::npos) << name;
        EXPECT_FALSE(isSeparator(tail[0])) << name;
    }
}

namespace fs = std::filesystem;

// The folder name combines the run's random seed with the test name. The real/sub folders give the
// walk something that exists, and outside serves as the link target.
class SafePathFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("ulk-safe-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "real" / "sub");
        fs::create_directories(root / "outside");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string rootName() const { return root.string(); }
    fs::path root;
};

// Components that do not exist yet are accepted, and ".." that climbs above the root is refused.
// Forward slashes work in the wide form too.
TEST_F(SafePathFolder, WalksExistingComponents) {
    EXPECT_TRUE(pathStaysInside(rootName().c_str(), "real\\sub\\file.txt"));
    EXPECT_TRUE(pathStaysInside(rootName().c_str(), "new\\deeper\\file.txt"));
    EXPECT_FALSE(pathStaysInside(rootName().c_str(), "real\\..\\..\\x"));
    wchar_t rootW[1024];
    ASSERT_TRUE(toWide(rootName().c_str(), rootW, 1024));
    EXPECT_TRUE(pathStaysInside(rootW, L"real/sub/x"));
}

// The test is skipped where symbolic links cannot be made. A linked folder is refused both in the
// middle and as the last component, as is a link to a file, while unlinked paths stay accepted.
TEST_F(SafePathFolder, RefusesLinkedComponents) {
    std::error_code error;
    fs::create_directory_symlink(root / "outside", root / "real" / "link", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    EXPECT_FALSE(pathStaysInside(rootName().c_str(), "real\\link\\file.txt"));
    EXPECT_FALSE(pathStaysInside(rootName().c_str(), "real/link"));
    fs::create_symlink(root / "outside" / "target", root / "real" / "file-link", error);
    if (!error) {
        EXPECT_FALSE(pathStaysInside(rootName().c_str(), "real\\file-link"));
    }
    EXPECT_TRUE(pathStaysInside(rootName().c_str(), "real\\sub\\file.txt"));
}
