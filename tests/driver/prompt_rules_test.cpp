#include "driver/prompt_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "support/recording_services.h"

namespace {

// Answers the password prompt from a list; an exhausted list is a Cancel.
struct PasswordAnswers {
    // A nullptr entry is read as Cancel, and so is running out of entries, because ask returns
    // false in both cases.
    std::vector<const char*> answers;
    // Counts only the answers consumed, which lets the tests show that a remembered password
    // skipped the prompt.
    size_t asked = 0;
    static bool ask(char* entered, const char*, void* context) {
        auto* self = static_cast<PasswordAnswers*>(context);
        if (self->asked >= self->answers.size()) return false;
        const char* answer = self->answers[self->asked++];
        if (answer == nullptr) return false;
        // At most kPasswordSize - 1 bytes are copied, so a 300-byte answer fills every byte of the
        // buffer but the last.
        std::strncpy(entered, answer, kPasswordSize - 1);
        return true;
    }
};

// Each test gets its own RememberedPassword, so no password left by another test can skip the
// first prompt.
struct PasswordTest : ::testing::Test {
    TestRun run;
    RememberedPassword remembered;
};

}  // namespace

// The first call takes "secret". The second call returns it without asking, so "other" is never
// read and asked stays 1.
TEST_F(PasswordTest, AskedOnceForANonEmptyPassword) {
    PasswordAnswers answers{{"secret", "other"}};
    char out[kPasswordSize];
    EXPECT_TRUE(providePassword(remembered, out, "a.txt", PasswordAnswers::ask, &answers));
    EXPECT_STREQ(out, "secret");
    // Filling out with 'x' means the second STREQ can only pass if providePassword writes the
    // remembered text again.
    std::memset(out, 'x', sizeof out);
    EXPECT_TRUE(providePassword(remembered, out, "b.txt", PasswordAnswers::ask, &answers));
    EXPECT_STREQ(out, "secret");
    EXPECT_EQ(answers.asked, 1u);
    EXPECT_FALSE(runState().cancelled());
}

// An empty answer gives false but no cancel, and it is not remembered. The next call asks again
// and takes "later", which makes two questions in all.
TEST_F(PasswordTest, EmptyAnswerAsksAgainNextTime) {
    PasswordAnswers answers{{"", "later"}};
    char out[kPasswordSize];
    EXPECT_FALSE(providePassword(remembered, out, "a.txt", PasswordAnswers::ask, &answers));
    EXPECT_FALSE(runState().cancelled());
    EXPECT_TRUE(providePassword(remembered, out, "b.txt", PasswordAnswers::ask, &answers));
    EXPECT_STREQ(out, "later");
    EXPECT_EQ(answers.asked, 2u);
}

// The nullptr answer acts as Cancel. "stale" is cleared from out, the run state turns to
// Requested, and nothing is remembered.
TEST_F(PasswordTest, CancelEmptiesAndRequestsStop) {
    PasswordAnswers answers{{nullptr}};
    char out[kPasswordSize] = "stale";
    EXPECT_FALSE(providePassword(remembered, out, "a.txt", PasswordAnswers::ask, &answers));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(runState().cancel, CancelState::Requested);
    EXPECT_EQ(remembered.text[0], 0);
}

// The 300-character answer is cut to kPasswordSize - 1 characters. After wipe, every byte of
// remembered.text must be zero, and a failure reports the index of the first byte that isn't.
TEST_F(PasswordTest, LongAnswerKeepsItsTerminatorAndWipes) {
    std::string longAnswer(300, 'p');
    PasswordAnswers answers{{longAnswer.c_str()}};
    char out[kPasswordSize];
    EXPECT_TRUE(providePassword(remembered, out, "a.txt", PasswordAnswers::ask, &answers));
    EXPECT_EQ(std::strlen(out), kPasswordSize - 1);
    remembered.wipe();
    for (size_t i = 0; i < kPasswordSize; i++) ASSERT_EQ(remembered.text[i], 0) << i;
}

namespace {

struct ScriptedReplace : ReplacePrompts {
    std::vector<ReplaceAnswer> decisions;  // answers of the replace prompt, in order
    std::vector<const char*> renames;  // nullptr = Cancel in the rename prompt
    size_t replaceAsked = 0, renameAsked = 0;
    std::vector<std::string> cleared;

    ReplaceAnswer askReplace(const char*, uint32_t, uint32_t) override {
        // Once the script runs out, the prompt answers NotShown, as if no dialog appeared. A
        // NotShown answer like this is not counted in replaceAsked.
        return replaceAsked < decisions.size() ? decisions[replaceAsked++] : ReplaceAnswer::NotShown;
    }
    bool askRename(char* name) override {
        // at() throws if decideReplace asks for more renames than were scripted, so the test fails
        // instead of reading past the vector.
        const char* answer = renames.at(renameAsked++);
        if (answer == nullptr) return false;
        std::strcpy(name, answer);
        return true;
    }
    // Records each name whose attributes decideReplace clears. The table expects a name here only
    // for Yes and YesToAll.
    void clearAttributes(const char* name) override { cleared.push_back(name); }
};

}  // namespace

TEST(DecideReplace, EachAnswerOfThePrompt) {
    using A = ReplaceAnswer;
    using D = ReplaceDecision;
    using C = CancelState;
    struct Case {
        std::vector<ReplaceAnswer> answers;
        std::vector<const char*> renames;
        ReplaceDecision decision;
        bool overwriteAll, skipAll, cleared;
        CancelState cancel;
        const char* name;
    } cases[] = {
        {{A::Yes}, {}, D::Replace, false, false, true, C::None, "old.txt"},
        {{A::YesToAll}, {}, D::Replace, true, false, true, C::None, "old.txt"},
        {{A::No}, {}, D::Skip, false, false, false, C::None, "old.txt"},
        {{A::NoToAll}, {}, D::Skip, false, true, false, C::None, "old.txt"},
        {{A::Cancel}, {}, D::Cancel, false, false, false, C::Requested, "old.txt"},
        {{A::Rename}, {"new.txt"}, D::Rename, false, false, false, C::None, "new.txt"},
        // Cancel in the rename prompt asks the replace question again.
        {{A::Rename, A::No}, {nullptr}, D::Skip, false, false, false, C::None, "old.txt"},
        {{A::NotShown}, {}, D::NotShown, false, false, false, C::None, "old.txt"},
    };
    for (const auto& c : cases) {
        TestRun run;
        ScriptedReplace prompts;
        prompts.decisions = c.answers;
        prompts.renames = c.renames;
        bool overwriteAll = false, skipAll = false;
        char name[1024] = "old.txt";
        // The flags are checked after the call, so decideReplace must set them through the pair it
        // is given.
        EXPECT_EQ(decideReplace(prompts, {overwriteAll, skipAll}, name, 10, 0), c.decision);
        EXPECT_EQ(overwriteAll, c.overwriteAll);
        EXPECT_EQ(skipAll, c.skipAll);
        EXPECT_EQ(!prompts.cleared.empty(), c.cleared);
        EXPECT_EQ(runState().cancel, c.cancel);
        EXPECT_STREQ(name, c.name);
        // Every scripted answer must be used. For Rename then No, the replace prompt is asked
        // twice, because a cancelled rename brings it back.
        EXPECT_EQ(prompts.replaceAsked, c.answers.size());
    }
}

TEST(DecideReplace, AllAnswersSkipThePrompt) {
    ScriptedReplace prompts;
    bool overwriteAll = false, skipAll = false;
    char name[1024] = "a";
    prompts.decisions = {ReplaceAnswer::YesToAll};
    // After YesToAll sets overwriteAll, the second call replaces without asking, yet it still
    // clears attributes. That gives one question and two cleared names.
    EXPECT_EQ(decideReplace(prompts, {overwriteAll, skipAll}, name, 0, 0), ReplaceDecision::Replace);
    EXPECT_EQ(decideReplace(prompts, {overwriteAll, skipAll}, name, 0, 0), ReplaceDecision::Replace);
    EXPECT_EQ(prompts.replaceAsked, 1u);
    EXPECT_EQ(prompts.cleared.size(), 2u);  // attributes cleared for each replaced file

    ScriptedReplace keep;
    bool none = false, skip = true;  // Overwrite=2 of the script
    // skipAll is already set and keep has no scripted answers, so Skip must come without asking.
    EXPECT_EQ(decideReplace(keep, {none, skip}, name, 0, 0), ReplaceDecision::Skip);
    EXPECT_EQ(keep.replaceAsked, 0u);
}

// The dialog ends with the value of its button; no dialog gives -1.
TEST(DecideReplace, DialogResults) {
    EXPECT_EQ(replaceAnswer(1), ReplaceAnswer::Yes);
    EXPECT_EQ(replaceAnswer(6), ReplaceAnswer::NoToAll);
    // -1 and 0 lie below the button values and 7 lies above them, so each one maps to NotShown.
    for (intptr_t unknown : {-1, 0, 7}) EXPECT_EQ(replaceAnswer(unknown), ReplaceAnswer::NotShown) << unknown;
}

// The list holds pairs of a display name and a pattern, each ending in NUL, and one more NUL ends
// the list. With a pattern that gives 16 + 16 + 10 + 2 + 1 = 45 bytes; without one it gives 10 + 2
// + 1 = 13 bytes.
TEST(FileFilter, PatternThenAllFiles) {
    char out[64];
    size_t used = buildFileFilter(out, sizeof out, "setup.part2.ulk", "All files");
    EXPECT_EQ(std::string(out, used), std::string("setup.part2.ulk\0setup.part2.ulk\0All files\0*\0\0", 45));
    used = buildFileFilter(out, sizeof out, nullptr, "All files");
    EXPECT_EQ(std::string(out, used), std::string("All files\0*\0\0", 13));
    // The 13-byte list does not fit in 12 bytes, so the function returns 0.
    EXPECT_EQ(buildFileFilter(out, 12, nullptr, "All files"), 0u);  // one byte short
}
