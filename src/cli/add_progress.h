#pragma once
// The progress bar of ulk a: one line at the bottom of a terminal with the
// share of input read, the bytes and files so far, the speed and the time
// left. Output lines of the run go above it: while it is installed as the
// user services, every line (the "Adding" lines and the error lines alike)
// erases the bar, is written, and the bar comes back.
//
// addBytes and fileDone may be called from any thread, as often as for every
// chunk read: they count with atomics and draw at most five times a second,
// and a thread that finds another one drawing simply goes on. When nothing is
// to be drawn (stdout is no terminal, or -q) not a single byte of the bar is
// written, so piped output never holds a carriage return.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/user_services.h"

// The bar line for the given state, at most width - 1 columns (a terminal
// may wrap a line that fills its last column). Sizes count in units of 1024,
// as --volume-size does. As the width shrinks the bar gets narrower, then the
// speed, the file count, the sizes and the time left go, in that order; the
// percentage goes last.
std::string formatAddProgress(uint64_t bytesDone, uint64_t bytesTotal, uint64_t filesDone, uint64_t filesTotal,
                              double elapsedSeconds, int width);

class AddProgress : public UserServices {
public:
    // draw: stdout is a terminal and the run is not quiet. Lines and
    // everything else that is not about the bar go on to next.
    AddProgress(bool draw, uint64_t totalBytes, uint64_t totalFiles, UserServices& next);
    ~AddProgress() override;
    AddProgress(const AddProgress&) = delete;
    AddProgress& operator=(const AddProgress&) = delete;

    void addBytes(uint64_t count);
    void fileDone();
    // A line above the bar; error lines go to stderr as the console sends them.
    void printLine(const char* text, bool error = false);
    // Takes the bar off the screen for good.
    void finish();

    void appendOutputLine(bool highlight, const char* text) override { printLine(text, highlight); }
    const char* ownText(int number, const char* catalogueText) override;
    bool showEntryLine(const char* name, bool skipped) override;
    void setProgress(uint64_t total, uint64_t done) override;
    void pumpOneMessage() override;
    void fatalStopWait() override;
    bool askPassword(char* password, const char* fileName) override;
    bool askNextVolume(char* name) override;
    ReplaceDecision askOverwrite(char* name, uint32_t size, uint32_t dosTime) override;
    bool askWriteRetry(const char* message) override;
    void removeTempFolder() override;

private:
    using Clock = std::chrono::steady_clock;
    void drawIfDue();
    void drawLocked();   // mutex held
    void eraseLocked();  // mutex held

    const bool draw;
    const uint64_t totalBytes, totalFiles;
    UserServices& next;
    const Clock::time_point started = Clock::now();
    std::atomic<uint64_t> bytes{0}, files{0};
    std::atomic<int64_t> nextDrawMs{0};  // since started
    std::mutex drawing;
    size_t shownLength = 0;  // columns of the bar on the screen, 0 when none
    bool finished = false;
};
