// The archive comment: plain and UTF-16 text, stored and compressed forms,
// and the cases that leave no comment.
#include "archive/comment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/crc32.h"
#include "core/error_accounting.h"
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

// A "CMT" block whose data cannot be read is told apart from a missing
// comment, so that an installer does not run with defaults its author did not
// write. The block's fields sit at fixed offsets from its start, which lies
// 32 bytes before the name: check (2), type, flags (2), size (2), packed (4),
// unpacked (4), host, data CRC (4), time (4), version, method, name size (2),
// attributes (4).
TEST(Comment, DamagedCommentBlockIsReportedAsDamaged) {
    TestRun run;
    TempDir temp;
    auto resealHeader = [](std::string& content, size_t block) {
        const size_t size = uint8_t(content[block + 5]) | uint8_t(content[block + 6]) << 8;
        const uint32_t check = crc32Of(content.data() + block + 2, size - 2);
        content[block] = char(check & 0xFF);
        content[block + 1] = char((check >> 8) & 0xFF);
    };
    struct Case {
        const char* label;
        void (*damage)(std::string& content, size_t block, decltype(resealHeader)& reseal);
        CommentStatus expected;
    } cases[] = {
        {"intact", [](std::string&, size_t, decltype(resealHeader)&) {}, CommentPresent},
        {"data CRC", [](std::string& c, size_t b, decltype(resealHeader)&) { c[c.find("abcdef", b)] = 'X'; },
         CommentDamaged},
        {"header check", [](std::string& c, size_t b, decltype(resealHeader)&) { c[b] ^= 0x55; }, CommentDamaged},
        {"unknown method",
         [](std::string& c, size_t b, decltype(resealHeader)& reseal) {
             c[b + 25] = 0x3A;
             reseal(c, b);
         },
         CommentDamaged},
        {"encrypted, no password",
         [](std::string& c, size_t b, decltype(resealHeader)& reseal) {
             c[b + 3] |= 0x04;
             reseal(c, b);
         },
         CommentDamaged},
    };
    for (const auto& c : cases) {
        std::string path = temp / (std::string(c.label) + ".ulk");
        ArchiveWriterOptions options;
        options.comment = {'a', 'b', 'c', 'd', 'e', 'f'};
        writeArchive(path, {{"f.txt", "data"}}, options);
        std::string content = readFile(path);
        const size_t name = content.find("CMT");
        ASSERT_NE(name, std::string::npos);
        c.damage(content, name - 32, resealHeader);
        writeFile(path, content);
        char* text = nullptr;
        size_t length = 0;
        EXPECT_EQ(readArchiveComment(path.c_str(), &text, &length), c.expected) << c.label;
        EXPECT_EQ(text != nullptr, c.expected == CommentPresent) << c.label;
        std::free(text);
    }
    std::string plain = temp / "none.ulk";
    writeArchive(plain, {{"f.txt", "data"}});
    char* text = nullptr;
    size_t length = 0;
    EXPECT_EQ(readArchiveComment(plain.c_str(), &text, &length), CommentAbsent);
}
