/*
 * Checks the start-up rules of the driver: the progress percentage, the silent-mode plan and its
 * automatic Install press, license acceptance, the default help text and the destination error
 * built into bounded buffers, the summary message for an exit code, what Cancel does in each
 * state, and digit grouping. Most tests are tables whose inputs are streamed into the failure
 * message, which shows the failing row.
 */
#include "driver/start_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/exit_codes.h"
#include "driver/number_text.h"
#include "core/run_state.h"
#include "support/recording_services.h"

// The percentage is done out of total, capped at 100, and 0 when total is 0. In the last row,
// shifting right by 8 turns 400 into 1 and 1000001 into 3906, so the result caps at 100.
TEST(StartRules, ProgressPercent) {
    struct Case {
        uint64_t total, done;
        int expected;
    } cases[] = {
        {1000, 500, 50},
        {2000000, 3000000, 100},  // done beyond total
        {0, 10, 0},
        {0, 0, 0},
        {3, 2, 66},                              // rounded down
        {4000000000u, 2000000000u, 50},          // shifted: no 32-bit overflow of done * 100
        {0x100000000ull + 1000, 500, 50},        // only the low 32 bits count
        {1000000, 1000000, 100},
        {400, 1000001, 100},                     // both shifted: total 1, done 3906
    };
    // Both values are streamed into the failure message to show which row failed.
    for (const auto& c : cases) EXPECT_EQ(progressPercent(c.total, c.done), c.expected) << c.total << " " << c.done;
}

// Mode 0 shows the HTML text and the license and presses nothing. Mode 1 skips both and presses
// SendNow. Mode 2 locks the destination and posts the press. Mode 3, and an unknown 9, post the
// press without locking.
TEST(StartRules, SilentModes) {
    struct Case {
        int mode;
        bool html, license, locked;
        InstallPress press;
    } cases[] = {
        {0, true, true, false, InstallPress::None},
        {1, false, false, false, InstallPress::SendNow},
        {2, false, true, true, InstallPress::Post},
        {3, false, true, false, InstallPress::Post},
        {9, false, true, false, InstallPress::Post},
    };
    for (const auto& c : cases) {
        SilentPlan plan = silentPlan(c.mode);
        EXPECT_EQ(plan.showsHtmlText, c.html) << c.mode;
        EXPECT_EQ(plan.runsLicense, c.license) << c.mode;
        EXPECT_EQ(plan.locksDestination, c.locked) << c.mode;
        // The modes with no automatic press are expected to return None in both cancel states.
        EXPECT_EQ(installPress(c.mode, CancelState::None), c.press) << c.mode;
        // A declined license or TempMode question stops every automatic press.
        EXPECT_EQ(installPress(c.mode, CancelState::Requested), InstallPress::None) << c.mode;
    }
}

TEST(StartRules, OnlyAcceptAcceptsTheLicense) {
    // Only a dialog result of 1 counts as acceptance.
    EXPECT_TRUE(licenseAccepted(1));
    EXPECT_FALSE(licenseAccepted(0));
    EXPECT_FALSE(licenseAccepted(-1));  // the dialog could not be created
}

TEST(StartRules, Texts) {
    TestRun run;
    char text[2048];
    buildDefaultText(text, sizeof text);
    EXPECT_EQ(std::string(text),
              " <ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"
              " <li>Use <b>Browse</b> button to select the destination"
              " folder from the folders tree. It can be also entered"
              " manually.</lI><br><br>"
              " <lI>If the destination folder does not exist, it will be"
              " created automatically before extraction.</lI></ul>");
    // A 40-byte buffer keeps 39 characters and its terminator.
    buildDefaultText(text, 40);  // cut, never overrun
    EXPECT_EQ(std::strlen(text), 39u);

    formatDestinationError(text, sizeof text, "Q:\\Nowhere");
    // The path is quoted, and the message follows it on a new line.
    EXPECT_EQ(std::string(text), "\"Q:\\Nowhere\"\nfolder is not accessible");

    EXPECT_EQ(summaryMessage(ExitCreate), 131);
    EXPECT_EQ(summaryMessage(ExitCrc), 132);
    // Any code other than ExitCreate and ExitCrc, including 0 and 255, gives the same 127.
    for (int code : {0, 1, 2, 5, 6, 8, 255}) EXPECT_EQ(summaryMessage(code), 127) << code;
}

// Cancel keeps the dialog, as Requested, only while extraction runs with error lines on screen.
// Every other case closes it.
TEST(StartRules, Cancel) {
    struct Case {
        bool extracting;
        int errorLines;
        CancelState after;
    } cases[] = {
        {false, 0, CancelState::Closed},     // before Install: the dialog closes
        {false, 3, CancelState::Closed},     // finished with errors: Cancel closes too
        {true, 0, CancelState::Closed},      // during a clean extraction: stop and close
        {true, 2, CancelState::Requested},   // errors shown: stop, keep the dialog for reading
    };
    for (const auto& c : cases) EXPECT_EQ(cancelPressed(c.extracting, c.errorLines), c.after) << c.extracting;
}

// A separator goes in after every three digits, counted from the right. A zero separator means no
// grouping, and the largest 64-bit value is grouped correctly.
TEST(NumberText, Groups) {
    struct Case {
        uint64_t value;
        char separator;
        const char* expected;
    } cases[] = {
        {0, ',', "0"},
        {999, ',', "999"},
        {1000, ',', "1,000"},
        {1234567, '.', "1.234.567"},
        {2147483648u, ',', "2,147,483,648"},  // 2 GB stays positive
        {4294967295u, ' ', "4 294 967 295"},
        {18446744073709551615ull, ',', "18,446,744,073,709,551,615"},
        {1234567, 0, "1234567"},
    };
    for (const auto& c : cases) {
        char out[40];
        groupDigits(c.value, c.separator, out, sizeof out);
        EXPECT_STREQ(out, c.expected);
    }
    // small holds five characters and a terminator, so 1,234,567 is cut to "1,234".
    char small[6];
    groupDigits(1234567, ',', small, sizeof small);
    EXPECT_STREQ(small, "1,234");
}
