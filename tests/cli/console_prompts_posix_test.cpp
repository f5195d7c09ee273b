// The console's prompts read their answers from the terminal: here from a
// file in place of stdin, so that every answer of the replace question and
// of the password question can be played.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/console_services.h"
#include "core/run_state.h"
#include "support/recording_services.h"
#include "support/temp_dir.h"

namespace {

// The typed lines as stdin for the life of the object.
class TypedInput {
public:
    TypedInput(const TempDir& temp, const std::string& lines) {
        const std::string path = (temp.path / "typed.txt").string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fputs(lines.c_str(), file);
        std::fclose(file);
        EXPECT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    }
    ~TypedInput() { EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr); }
    TypedInput(const TypedInput&) = delete;
    TypedInput& operator=(const TypedInput&) = delete;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

}  // namespace

// Two existing files in a row, so that the "all" answers show; an unknown
// answer and an empty new name ask again; the end of the input keeps the file.
TEST(ConsolePrompts, ReplaceQuestionAnswers) {
    using D = ReplaceDecision;
    using C = CancelState;
    struct Case {
        const char* typed;
        std::vector<ReplaceDecision> decisions;  // for a.txt, then b.txt
        size_t questions;
        const char* name;  // the second name afterwards
        CancelState cancel;
    } cases[] = {
        {"y\nn\n", {D::Replace, D::Skip}, 2, "b.txt", C::None},
        {"A\n", {D::Replace, D::Replace}, 1, "b.txt", C::None},
        {"N\n", {D::Skip, D::Skip}, 1, "b.txt", C::None},
        {"?\nn\n", {D::Skip, D::Skip}, 3, "b.txt", C::None},  // the input ends at the second file
        {"n\nr\n\nr\nc.txt\n", {D::Skip, D::Rename}, 3, "c.txt", C::None},
        {"q\n", {D::Cancel}, 1, "b.txt", C::Requested},
    };
    TempDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TestRun run;
        TypedInput input(temp, c.typed);
        ConsoleServices console(true, false);
        testing::internal::CaptureStderr();
        std::vector<ReplaceDecision> decisions;
        char first[1024] = "a.txt", second[1024] = "b.txt";
        decisions.push_back(console.askOverwrite(first, 5, 0));
        if (!runState().cancelled()) decisions.push_back(console.askOverwrite(second, 5, 0));
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(decisions, c.decisions);
        EXPECT_EQ(occurrences(shown, "already exists"), c.questions) << shown;
        EXPECT_STREQ(second, c.name);
        EXPECT_EQ(runState().cancel, c.cancel);
    }
}

// Without a terminal nobody is asked: files are kept, passwords refused.
TEST(ConsolePrompts, NoTerminalAsksNothing) {
    TempDir temp;
    TestRun run;
    TypedInput input(temp, "y\nsecret\n");
    ConsoleServices console(false, false);
    testing::internal::CaptureStderr();
    char name[1024] = "a.txt";
    EXPECT_EQ(console.askOverwrite(name, 5, 0), ReplaceDecision::Skip);
    char password[kPasswordSize] = "stale";
    EXPECT_FALSE(console.askPassword(password, "a.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(password, "");
    EXPECT_EQ(runState().cancel, CancelState::None);  // nobody was asked, so nobody cancelled
}

// The password is asked once and kept for the rest of the run; an empty
// line or the end of the input refuses and stops the run.
TEST(ConsolePrompts, PasswordAskedOnce) {
    struct Case {
        const char* typed;
        bool given;
        const char* password;
    } cases[] = {
        {"secret\nother\n", true, "secret"},
        {"\nsecret\n", false, ""},
        {"", false, ""},
    };
    TempDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TestRun run;
        TypedInput input(temp, c.typed);
        ConsoleServices console(true, false);
        testing::internal::CaptureStderr();
        char password[kPasswordSize] = "stale";
        EXPECT_EQ(console.askPassword(password, "a.txt"), c.given);
        EXPECT_STREQ(password, c.password);
        EXPECT_EQ(runState().cancel, c.given ? CancelState::None : CancelState::Requested);
        if (c.given) {
            EXPECT_TRUE(console.askPassword(password, "b.txt"));
            EXPECT_STREQ(password, c.password);
        }
        EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "Enter password"), 1u);
    }
}

// The bar's percentage is the dialog's (low 32 bits, shifted past a million
// done), written only when it changes.
TEST(ConsoleProgress, TheDialogsPercentage) {
    TestRun run;
    ConsoleServices console(false, true);
    testing::internal::CaptureStdout();
    console.setProgress(0x100000000ull + 1000, 500);
    console.setProgress(1000, 500);
    console.setProgress(1000100, 1000001);  // 3906 of 3906 once shifted
    console.finishProgress();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r 50%\r100%\r      \r");
}
