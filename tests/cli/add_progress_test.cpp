// The progress bar of ulk a: its line, and that it keeps off piped output.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/add_progress.h"
#include "support/recording_services.h"

namespace {
constexpr uint64_t MB = 1024 * 1024;
constexpr uint64_t GB = 1024 * MB;
}  // namespace

TEST(AddProgress, LineFitsTheWidthAndLosesDetailsAsItShrinks) {
    struct Case {
        const char* label;
        uint64_t bytes, totalBytes, files, totalFiles;
        double elapsed;
        int width;
        std::string expected;
    } cases[] = {
        // 47 columns of figures leave a bar of 79 - 4 - 3 - 47 = 25.
        {"half way", 3 * MB / 2, 3 * MB, 1, 2, 1.0, 80,
         " 50% [############.............]  1.5 MB/3.0 MB  1/2 files  1.5 MB/s  0:01 left"},
        {"no speed", 3 * MB / 2, 3 * MB, 1, 2, 1.0, 60,
         " 50% [#######........]  1.5 MB/3.0 MB  1/2 files  0:01 left"},
        {"only the time left", 3 * MB / 2, 3 * MB, 1, 2, 1.0, 30, " 50% [#####......]  0:01 left"},
        {"bar alone", 3 * MB / 2, 3 * MB, 1, 2, 1.0, 20, " 50% [######......]"},
        {"percent alone", 3 * MB / 2, 3 * MB, 1, 2, 1.0, 5, " 50%"},
        {"no room at all", 3 * MB / 2, 3 * MB, 1, 2, 1.0, 4, ""},
        {"nothing read yet", 0, 500, 0, 1, 0.0, 60, "  0% [...........]  0 B/500 B  0/1 files  0 B/s  --:-- left"},
        {"hours left, large units", 1 * GB, 100 * GB, 3, 900, 100.0, 90,
         "  1% [.............................]  1.0 GB/100 GB  3/900 files  10.2 MB/s  2:45:00 left"},
        // A share a hair short of the whole is not yet 100%, bytes read do
        // not make a run complete before its last file is done, and a file
        // that grew while it was read does not push past the end.
        {"almost", 9999, 10000, 0, 1, 1.0, 30, " 99% [##########.]  0:00 left"},
        {"bytes read, file open", 10000, 10000, 0, 1, 1.0, 30, " 99% [###########]  0:00 left"},
        {"grown input", 12000, 10000, 1, 1, 1.0, 30, "100% [###########]  0:00 left"},
        // Only empty files and folders: the files give the share.
        {"empty files", 0, 0, 1, 4, 1.0, 30, " 25% [##.........]  0:00 left"},
    };
    for (const Case& c : cases) {
        const std::string line = formatAddProgress(c.bytes, c.totalBytes, c.files, c.totalFiles, c.elapsed, c.width);
        EXPECT_EQ(line, c.expected) << c.label;
        EXPECT_LT(int(line.size()), std::max(c.width, 1)) << c.label;
    }
}

// Not a terminal: the lines reach the console as they are and stdout sees no
// bar, not even a carriage return, however the counters move.
TEST(AddProgress, DrawsNothingWhenToldNotTo) {
    RecordingServices console;
    testing::internal::CaptureStdout();
    {
        AddProgress progress(false, 1000, 2, console);
        progress.printLine("Adding a");
        progress.addBytes(1000);
        progress.fileDone();
        progress.printLine("Cannot open b", true);
        progress.finish();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[1].text, "Cannot open b");
    EXPECT_TRUE(console.lines[1].highlight);
}

// On a terminal every line takes the bar away first and it comes back after;
// at the end the screen is left clean. Counting from several threads at once
// loses nothing.
TEST(AddProgress, LinesGoAboveTheBarAndTheEndLeavesNoBar) {
    struct Screen : UserServices {
        std::string* out;
        void appendOutputLine(bool, const char* text) override { *out += std::string("<") + text + ">"; }
    };
    std::string lines;
    Screen screen;
    screen.out = &lines;
    testing::internal::CaptureStdout();
    {
        AddProgress progress(true, 4000, 4, screen);
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; i++)
            workers.emplace_back([&progress] {
                for (int j = 0; j < 1000; j++) progress.addBytes(1);
                progress.fileDone();
            });
        for (std::thread& worker : workers) worker.join();
        progress.printLine("Adding a");
        progress.finish();
        progress.printLine("after the end");
    }
    const std::string drawn = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines, "<Adding a><after the end>");
    // The redraw after the line shows the whole run done.
    const size_t last = drawn.rfind("100% [");
    ASSERT_NE(last, std::string::npos) << drawn;
    EXPECT_NE(drawn.find("4/4 files", last), std::string::npos) << drawn;
    // Ends with the erasing: a carriage return, blanks, a carriage return.
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn.back(), '\r');
    EXPECT_EQ(drawn.find_last_not_of(' ', drawn.size() - 2), drawn.rfind('\r', drawn.size() - 2));
}
