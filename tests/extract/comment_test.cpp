// The archive comment: plain and UTF-16 text, stored and compressed forms,
// and the cases that leave no comment.
#include "archive/comment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "driver/error_accounting.h"
#include "extract/extract_fixture.h"
#include "platform/charset.h"

namespace {

std::string commentOf(const std::string& path) {
    char* text = nullptr;
    size_t length = 12345;
    readArchiveComment(path.c_str(), &text, &length);
    if (text == nullptr) {
        EXPECT_EQ(length, 12345u);  // left as it was
        return "<none>";
    }
    std::string result(text, length);
    EXPECT_EQ(text[length], 0);
    std::free(text);
    return result;
}

std::vector<uint8_t> utf16(const std::u16string& text) {
    std::vector<uint8_t> out;
    for (char16_t unit : text) {
        out.push_back(uint8_t(unit));
        out.push_back(uint8_t(unit >> 8));
    }
    return out;
}

}  // namespace

TEST(Comment, ReadsTheInstallerScript) {
    TestRun run;
    TempDir temp;
    // A UTF-16 comment arrives in the system's narrow form (UTF-8 on Linux,
    // the ANSI code page on Windows).
    auto narrowOf = [](const wchar_t* wide) {
        char narrow[256];
        toNarrow(wide, narrow, sizeof narrow);
        return std::string(narrow);
    };
    struct Case {
        const char* label;
        std::vector<uint8_t> stored;
        bool utf16;
        std::string password;
        std::string expected;
    } cases[] = {
        {"ansi", {'P', 'a', 't', 'h', '=', 'x', '\n'}, false, "", "Path=x\n"},
        {"utf16", utf16(u"Title=Caf\u00e9"), true, "", narrowOf(L"Title=Caf\u00e9")},
        {"utf16 odd length", [] { auto b = utf16(u"abc"); b.push_back('!'); return b; }(), true, "", "abc"},
        {"encrypted archive, comment in the clear", {'S', '=', '1'}, false, "pw", "S=1"},
    };
    for (const auto& c : cases) {
        ArchiveWriterOptions options;
        options.comment = c.stored;
        options.commentUtf16 = c.utf16;
        options.password = c.password;
        std::string path = temp / (std::string(c.label) + ".ulk");
        writeArchive(path, {{"f.txt", "data"}}, options);
        EXPECT_EQ(commentOf(path), c.expected) << c.label;
        EXPECT_EQ(exitCode(), 0) << c.label;
    }

    std::string plain = temp / "none.ulk";
    writeArchive(plain, {{"f.txt", "data"}});
    EXPECT_EQ(commentOf(plain), "<none>");
    EXPECT_EQ(commentOf(temp / "missing.ulk"), "<none>");
}

TEST(Comment, DamagedCommentRaisesTheCrcCodeSilently) {
    TestRun run;
    TempDir temp;
    std::string path = temp / "bad.ulk";
    ArchiveWriterOptions options;
    options.comment = {'a', 'b', 'c', 'd', 'e', 'f'};
    writeArchive(path, {{"f.txt", "data"}}, options);
    std::string content = readFile(path);
    size_t at = content.find("abcdef");
    ASSERT_NE(at, std::string::npos);
    content[at] = 'X';
    writeFile(path, content);
    EXPECT_EQ(commentOf(path), "<none>");
    EXPECT_EQ(exitCode(), 3);
    EXPECT_TRUE(run.services.errorLines().empty());  // the catalogue has no text for it
}
