/*
 * Tests how a run records trouble. raiseError keeps one exit code, chosen by a priority among the
 * codes raised. reportError and addErrorLine count and store error lines. The fatal calls throw
 * ProcessExit carrying their code. Each test opens a TestRun, so the recorded state starts empty.
 */
#include "core/error_accounting.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/run_state.h"
#include "support/recording_services.h"

// Order matters, not only size: {1, 255} keeps 1 while {255, 1} keeps 255, and 3 wins over both 2
// and 9.
TEST(ErrorAccounting, PriorityRule) {
    struct Case {
        std::vector<int> raised;
        int expected;
    } cases[] = {
        {{1, 3, 1}, 3}, {{3, 2}, 3},     {{9, 3}, 3},   {{1, 255}, 1}, {{255, 1}, 255},
        {{1, 2}, 2},    {{2, 1}, 2},     {{5, 8}, 8},   {{}, 0},       {{255, 2}, 255},
    };
    for (const auto& c : cases) {
        // A fresh run per case, so the codes of one case do not carry into the next.
        TestRun run;
        for (int code : c.raised) raiseError(code);
        EXPECT_EQ(exitCode(), c.expected);
    }
}

TEST(ErrorAccounting, ReportAddsCountedErrorLine) {
    TestRun run;
    reportError(loadText(MsgCannotOpen), "a.ulk");
    ASSERT_EQ(run.services.errorLines().size(), 1u);
    EXPECT_EQ(run.services.errorLines()[0], "Cannot open a.ulk");
    EXPECT_EQ(runState().errorLineCount, 1);
    // The line is counted, but the exit code stays 0.
    EXPECT_EQ(exitCode(), 0);  // reporting alone raises nothing
}

TEST(ErrorAccounting, CancelledRunDropsReportsButNotOutOfMemory) {
    TestRun run;
    runState().cancel = CancelState::Requested;
    reportError("%s", "dropped");
    EXPECT_TRUE(run.services.lines.empty());
    try {
        // Even with a cancel requested, outOfMemory writes its line and throws code 8.
        outOfMemory();
        FAIL();
    } catch (const ProcessExit& e) {
        EXPECT_EQ(e.code, 8);
    }
    ASSERT_EQ(run.services.errorLines().size(), 1u);
    EXPECT_EQ(run.services.errorLines()[0], "Not enough memory");
}

TEST(ErrorAccounting, FatalExitEndsWithGivenCodeNotRecordedOne) {
    TestRun run;
    raiseError(1);
    try {
        fatalExit(255);
        FAIL();
    } catch (const ProcessExit& e) {
        EXPECT_EQ(e.code, 255);
    }
    // The recorded code 1 is untouched by the fatal exit.
    EXPECT_EQ(exitCode(), 1);
}

TEST(ErrorAccounting, SeekFailureAddsNoLine) {
    TestRun run;
    EXPECT_THROW(seekFailed("x"), ProcessExit);
    EXPECT_TRUE(run.services.lines.empty());
    // The failure throws and records code 2 without adding a line.
    EXPECT_EQ(exitCode(), 2);
}

TEST(ErrorAccounting, NullFormatOnlyCounts) {
    TestRun run;
    addErrorLine(nullptr);
    addErrorLine("");
    // Between them the two calls count one error line and store none.
    EXPECT_EQ(runState().errorLineCount, 1);
    EXPECT_TRUE(run.services.lines.empty());
}

TEST(Messages, MissingNumbersAreEmptyAndBuffersRotate) {
    EXPECT_STREQ(loadText(122), "");
    EXPECT_STREQ(loadText(516), "");
    const char* first = loadText(MsgCrcFailed);
    EXPECT_STREQ(first, "CRC failed in %s");
    for (int i = 0; i < 8; i++) loadText(MsgClose);
    // first still points into its buffer, which the eight later calls cycled back to.
    EXPECT_STREQ(first, "Close");  // the ninth call reused the first buffer
}
