/*
 * Exercises the File wrapper inside a fresh per-test folder: opening and creating with and without
 * reported errors, positioning, length changes, and what happens to created files on destruction
 * or closeAllFiles. Each test builds a TestRun first, whose recording services collect the error
 * lines printed by the report variants, while exitCode() shows the code a failure raised.
 * closeAllFiles reaches the first 256 open files, deletes those created and still open, and closes
 * the rest. Fatal read and write errors surface as a thrown ProcessExit carrying the exit code.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/error_accounting.h"
#include "core/run_state.h"
#include "platform_fixture.h"
#include "support/recording_services.h"

using FileAccess = TempFolder;

// open fails without printing, and openWithReport prints exactly one "Cannot open" line. A missing
// input still leaves the exit code at 0, unlike a failed create.
TEST_F(FileAccess, MissingFileReportsWithoutExitCode) {
    TestRun run;
    File file;
    EXPECT_FALSE(file.open(path("missing").c_str(), nullptr));
    EXPECT_TRUE(run.services.lines.empty());
    EXPECT_FALSE(file.openWithReport(path("missing").c_str(), nullptr));
    ASSERT_EQ(run.services.errorLines().size(), 1u);
    EXPECT_EQ(run.services.errorLines()[0], "Cannot open " + path("missing"));
    EXPECT_EQ(exitCode(), 0);
    EXPECT_FALSE(file.isOpen());
}

// A create inside a folder that does not exist is reported and sets exit code 9. The failed File
// still keeps the requested name so that the message can show it.
TEST_F(FileAccess, CreateFailureRaisesCode9) {
    TestRun run;
    File file;
    EXPECT_FALSE(file.createWithReport(path("no-such-folder/x").c_str(), nullptr));
    EXPECT_EQ(exitCode(), 9);
    EXPECT_EQ(run.services.errorLines().size(), 1u);
    EXPECT_STREQ(file.name(), path("no-such-folder/x").c_str());  // names kept for the message
}

// From a 100-byte file, seek(-10, End) lands at 90. SavedPosition restores the position on scope
// exit only if the file stayed open; after a close and reopen it leaves position 7, and seeking -5
// from Current then gives 2.
TEST_F(FileAccess, SeekTellLengthAndSavedPosition) {
    TestRun run;
    writeFile("data", std::string(100, 'x'));
    File file;
    ASSERT_TRUE(file.open(path("data").c_str(), nullptr));
    file.seek(-10, SeekOrigin::End);
    EXPECT_EQ(file.tell(), 90);
    EXPECT_EQ(file.length(), 100);
    EXPECT_EQ(file.tell(), 90);  // length leaves the position alone
    {
        SavedPosition saved(file);
        file.seek(5);
        EXPECT_EQ(file.tell(), 5);
    }
    EXPECT_EQ(file.tell(), 90);
    {
        SavedPosition saved(file);
        file.close();
        ASSERT_TRUE(file.open(path("data").c_str(), nullptr));
        file.seek(7);
    }
    EXPECT_EQ(file.tell(), 7);  // closed in between: left alone
    file.seek(-5, SeekOrigin::Current);
    EXPECT_EQ(file.tell(), 2);
    EXPECT_EQ(file.getByte(), 'x');
    // At end of file getByte returns 0 and read returns 0 bytes, so neither reports end of data as
    // an error.
    file.seek(0, SeekOrigin::End);
    EXPECT_EQ(file.getByte(), 0);
    char buffer[8];
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0);
}

// After 11 bytes are written, truncating at position 5 leaves "hello". setLength(3) cuts further
// and leaves the position at 0, so the next read returns exactly the three remaining bytes.
TEST_F(FileAccess, WriteTruncateSetLength) {
    TestRun run;
    File file;
    ASSERT_TRUE(file.create(path("out").c_str(), nullptr));
    file.write("hello world", 11);
    // A zero-length write must pass without error.
    file.write("", 0);
    file.seek(5);
    EXPECT_TRUE(file.truncate());
    EXPECT_EQ(file.length(), 5);
    file.setLength(3);
    EXPECT_EQ(file.tell(), 0);
    char buffer[8] = {};
    EXPECT_EQ(file.read(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_TRUE(file.close());
    EXPECT_TRUE(file.close());  // nothing to close counts as success
    // closureCount counts both calls, including the one that had nothing to close.
    EXPECT_EQ(file.closureCount(), 2);
    EXPECT_TRUE(std::filesystem::exists(root / "out"));
}

// A File that was created and is still open when destroyed counts as unfinished and is removed. An
// opened file is never deleted, and a created file closed before destruction survives.
TEST_F(FileAccess, DestroyingAnOpenCreatedFileDeletesIt) {
    TestRun run;
    writeFile("kept", "data");
    {
        File created;
        ASSERT_TRUE(created.create(path("partial").c_str(), nullptr));
        created.write("abc", 3);
        File opened;
        ASSERT_TRUE(opened.open(path("kept").c_str(), nullptr));
    }
    EXPECT_FALSE(std::filesystem::exists(root / "partial"));
    EXPECT_TRUE(std::filesystem::exists(root / "kept"));
    {
        File finished;
        ASSERT_TRUE(finished.create(path("finished").c_str(), nullptr));
        finished.close();
    }
    EXPECT_TRUE(std::filesystem::exists(root / "finished"));
}

// closeAllFiles also clears reportErrors on the files it closes, so later errors on them stay
// silent.
TEST_F(FileAccess, CloseAllDeletesCreatedAndClosesOthers) {
    TestRun run;
    writeFile("archive", "data");
    File archive, output;
    ASSERT_TRUE(archive.open(path("archive").c_str(), nullptr));
    ASSERT_TRUE(output.create(path("output").c_str(), nullptr));
    EXPECT_TRUE(closeAllFiles());
    EXPECT_FALSE(archive.isOpen());
    EXPECT_FALSE(output.isOpen());
    EXPECT_FALSE(archive.reportErrors);
    EXPECT_TRUE(std::filesystem::exists(root / "archive"));
    EXPECT_FALSE(std::filesystem::exists(root / "output"));
}

// With 257 handles on one file, closeAllFiles closes the first 256; the extra one stays open and
// still reads.
TEST_F(FileAccess, FileBeyondTableIsNotClosedByCloseAll) {
    TestRun run;
    writeFile("shared", "data");
    std::vector<std::unique_ptr<File>> files;
    for (int i = 0; i < 257; i++) {
        files.push_back(std::make_unique<File>());
        ASSERT_TRUE(files.back()->open(path("shared").c_str(), nullptr)) << i;
    }
    EXPECT_TRUE(closeAllFiles());
    for (int i = 0; i < 256; i++) EXPECT_FALSE(files[i]->isOpen()) << i;
    EXPECT_TRUE(files[256]->isOpen());
    char byte;
    EXPECT_EQ(files[256]->read(&byte, 1), 1);
}

// Created from a wide name alone, the File still fills its narrow name for messages. Reopening
// with an empty narrow name shows that the wide name is the one used.
TEST_F(FileAccess, WideNameAndNamesWithoutNarrowForm) {
    TestRun run;
    const std::vector<wchar_t> units = widePath(kUnicodeName);
    {
        File file;
        ASSERT_TRUE(file.create(nullptr, units.data()));
        EXPECT_NE(file.name()[0], 0);  // the wide name converted for messages
        file.write("x", 1);
        file.close();
    }
    EXPECT_TRUE(std::filesystem::exists(root / unicodePath(kUnicodeName)));
    File reopened;
    ASSERT_TRUE(reopened.open("", units.data()));
    EXPECT_EQ(reopened.length(), 1);
    EXPECT_TRUE(reopened.deleteFile());
    EXPECT_FALSE(std::filesystem::exists(root / unicodePath(kUnicodeName)));
}

// A write through a read-only handle fails. With reporting on, the recording services decline the
// retry, the error line names the file, and ProcessExit ends the run with code 5.
TEST_F(FileAccess, FailedWriteCancelledEndsWithCode5) {
    TestRun run;  // the recording services refuse to retry
    writeFile("read-only-handle", "data");
    File file;
    ASSERT_TRUE(file.open(path("read-only-handle").c_str(), nullptr));  // opened for reading only
    try {
        file.write("xyz", 3);
        FAIL() << "the write error must end the process";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.code, 5);
    }
    ASSERT_FALSE(run.services.errorLines().empty());
    EXPECT_EQ(run.services.errorLines().back(),
              "Write error in the file " + path("read-only-handle") + ". Probably the disk is full");
    file.reportErrors = false;
    file.write("xyz", 3);  // silent without error reporting
}

// With reportErrors off, a read on a closed handle returns -1. With it on, the same read ends the
// process with code 2.
TEST_F(FileAccess, FailedReadWithoutReportingGivesMinusOne) {
    TestRun run;
    File file;
    ASSERT_TRUE(file.create(path("write-only").c_str(), nullptr));
    file.close();
    char byte;
    file.reportErrors = false;
    EXPECT_EQ(file.read(&byte, 1), -1);  // closed handle
    file.reportErrors = true;
    try {
        file.read(&byte, 1);
        FAIL() << "the read error must end the process";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.code, 2);
    }
}

// Both create and open refuse a name longer than the name buffers rather than storing it cut.
TEST_F(FileAccess, NamesBeyondTheBuffersAreRefused) {
    TestRun run;
    // Stored cut, such a name would make deleteFile remove the file named by its prefix.
    const std::string longName = path(std::string(1100, 'n'));
    File file;
    EXPECT_FALSE(file.create(longName.c_str(), nullptr));
    EXPECT_FALSE(file.open(longName.c_str(), nullptr));
    EXPECT_FALSE(file.isOpen());
}
