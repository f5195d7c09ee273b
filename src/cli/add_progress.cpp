/*
 * Keeps the add command's progress bar on one terminal line, built as text by formatAddProgress
 * and drawn by AddProgress. Any thread adds to two atomic counters. drawIfDue limits redraws by
 * the clock, and only a thread that gets the mutex without waiting draws. drawLocked overwrites
 * the line in place with a carriage return and remembers its length so eraseLocked can blank it.
 * printLine erases the bar, forwards the line and redraws, while finish removes the bar for good
 * and every prompt calls it first.
 */
#include "cli/add_progress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/terminal.h"

namespace {

// nextDrawMs is set to the elapsed time plus this interval, which allows at most five redraws a
// second.
constexpr int64_t kDrawIntervalMs = 200;
// A bar narrower than this drops the next tail part instead of shrinking further.
constexpr int kNarrowestBar = 10;

std::string format(const char* pattern, double value, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value, unit);
    return text;
}

// The value is rounded to one decimal below 99.95 and to a whole number from there, so 1536 gives
// "1.5 KB" and 102349 gives "100 KB" rather than "100.0 KB"; the unit stops at EB.
std::string humanBytes(uint64_t count) {
    if (count < 1024) return std::to_string(count) + " B";
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(count) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < sizeof units / sizeof *units) {
        value /= 1024;
        unit++;
    }
    return format(value < 99.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
}

std::string clockText(double seconds) {
    // Negative input (callers pass -1 when there is no speed yet), NaN, and 100 hours or more all
    // show "--:--".
    if (!(seconds >= 0) || seconds >= 100 * 3600.0) return "--:--";
    // Rounds to the nearest second, so 3599.6 becomes 3600 and prints as "1:00:00".
    const uint64_t whole = uint64_t(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u", whole / 3600, unsigned(whole / 60 % 60),
                      unsigned(whole % 60));
    else
        std::snprintf(text, sizeof text, "%u:%02u", unsigned(whole / 60), unsigned(whole % 60));
    return text;
}

}  // namespace

std::string formatAddProgress(uint64_t bytesDone, uint64_t bytesTotal, uint64_t filesDone, uint64_t filesTotal,
                              double elapsedSeconds, int width) {
    // Inputs may grow while they are read: the share never passes the whole.
    if (bytesDone > bytesTotal) bytesDone = bytesTotal;
    if (filesDone > filesTotal) filesDone = filesTotal;
    // Without bytes (only empty files and folders) the files tell the share.
    double share = 1;
    if (bytesTotal > 0)
        share = double(bytesDone) / double(bytesTotal);
    else if (filesTotal > 0)
        share = double(filesDone) / double(filesTotal);
    const bool complete = bytesDone == bytesTotal && filesDone == filesTotal;
    // The share never shows 100 until both counts are complete, so 999 of 1000 bytes shows 99.
    const int percent = complete ? 100 : std::min(int(share * 100), 99);

    const double speed = elapsedSeconds > 0 ? double(bytesDone) / elapsedSeconds : 0;
    std::string left;
    // Once every byte is read no time is left, even if empty files are still being counted.
    if (bytesDone == bytesTotal)
        left = "0:00";
    else
        left = clockText(speed > 0 ? double(bytesTotal - bytesDone) / speed : -1);

    char head[8];
    std::snprintf(head, sizeof head, "%3d%%", percent);
    const std::string sizes = "  " + humanBytes(bytesDone) + "/" + humanBytes(bytesTotal);
    const std::string count = "  " + std::to_string(filesDone) + "/" + std::to_string(filesTotal) + " files";
    const std::string rate = "  " + humanBytes(uint64_t(speed)) + "/s";
    const std::string remaining = "  " + left + " left";
    const std::vector<std::string> tails = {sizes + count + rate + remaining, sizes + count + remaining,
                                            sizes + remaining, remaining, ""};

    // One column stays free so that a terminal never wraps the line.
    const int usable = width - 1;
    for (const std::string& tail : tails) {
        // The head takes 4 columns (" 42%") and the brackets take 3. For example, width 80 and a
        // 50-column tail leave a bar of 79 - 7 - 50 = 22.
        const int barWidth = usable - 4 - 3 - int(tail.size());
        if (barWidth < kNarrowestBar) continue;
        const int filled = int(share * barWidth);
        return head + std::string(" [") + std::string(size_t(filled), '#') +
               std::string(size_t(barWidth - filled), '.') + "]" + tail;
    }
    // No tail fits beside a bar of 10 columns, so only the percentage is shown, or nothing below 4
    // columns.
    return usable >= 4 ? head : "";
}

AddProgress::AddProgress(bool draw, uint64_t totalBytes, uint64_t totalFiles, UserServices& next)
    : draw(draw), totalBytes(totalBytes), totalFiles(totalFiles), next(next) {
    if (!draw) return;
    std::lock_guard<std::mutex> lock(drawing);
    // The empty bar appears as soon as the run starts, before any byte is counted.
    drawLocked();
}

AddProgress::~AddProgress() { finish(); }

void AddProgress::addBytes(uint64_t count) {
    bytes.fetch_add(count, std::memory_order_relaxed);
    drawIfDue();
}

void AddProgress::fileDone() {
    files.fetch_add(1, std::memory_order_relaxed);
    drawIfDue();
}

// The clock is read by every caller, the lock taken only when a redraw is
// due, and never waited for: the thread that holds it draws for everyone.
void AddProgress::drawIfDue() {
    if (!draw) return;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    // This lock-free check skips the mutex on most calls.
    if (now < nextDrawMs.load(std::memory_order_relaxed)) return;
    std::unique_lock<std::mutex> lock(drawing, std::try_to_lock);
    // The time is checked again under the lock because the thread that just drew has moved
    // nextDrawMs on. After finish nothing is drawn again.
    if (!lock.owns_lock() || finished || now < nextDrawMs.load(std::memory_order_relaxed)) return;
    drawLocked();
}

void AddProgress::drawLocked() {
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - started).count();
    nextDrawMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count() + kDrawIntervalMs,
                     std::memory_order_relaxed);
    const std::string line = formatAddProgress(bytes.load(std::memory_order_relaxed), totalBytes,
                                               files.load(std::memory_order_relaxed), totalFiles, elapsed,
                                               terminalColumns());
    // A shorter line than the last one leaves no tail of it behind.
    std::string text = "\r" + line;
    // Trailing spaces cover any leftover characters of a longer earlier line.
    if (line.size() < shownLength) text += std::string(shownLength - line.size(), ' ');
    writeText(stdout, text.c_str());
    std::fflush(stdout);
    // An empty line still counts as one column shown, so eraseLocked does not treat the bar as
    // absent.
    shownLength = std::max(line.size(), size_t(1));
}

void AddProgress::eraseLocked() {
    if (shownLength == 0) return;
    writeText(stdout, ("\r" + std::string(shownLength, ' ') + "\r").c_str());
    std::fflush(stdout);
    shownLength = 0;
}

void AddProgress::printLine(const char* text, bool error) {
    if (!draw) {
        next.appendOutputLine(error, text);
        return;
    }
    std::lock_guard<std::mutex> lock(drawing);
    eraseLocked();
    next.appendOutputLine(error, text);
    // Once finished, lines are printed without bringing the bar back.
    if (!finished) drawLocked();
}

void AddProgress::finish() {
    if (!draw) return;
    std::lock_guard<std::mutex> lock(drawing);
    eraseLocked();
    finished = true;
}

// The rest is the console's: a prompt or a fatal stop first takes the bar away.
const char* AddProgress::ownText(int number, const char* catalogueText) { return next.ownText(number, catalogueText); }
bool AddProgress::showEntryLine(const char* name, bool skipped) { return next.showEntryLine(name, skipped); }
void AddProgress::setProgress(uint64_t total, uint64_t done) { next.setProgress(total, done); }
void AddProgress::pumpOneMessage() { next.pumpOneMessage(); }
// These calls take the bar away before the console writes a message or asks a question, so the bar
// does not overwrite it.
void AddProgress::fatalStopWait() {
    finish();
    next.fatalStopWait();
}
bool AddProgress::askPassword(char* password, const char* fileName) {
    finish();
    return next.askPassword(password, fileName);
}
bool AddProgress::askNextVolume(char* name) {
    finish();
    return next.askNextVolume(name);
}
ReplaceDecision AddProgress::askOverwrite(char* name, uint32_t size, uint32_t dosTime) {
    finish();
    return next.askOverwrite(name, size, dosTime);
}
bool AddProgress::askWriteRetry(const char* message) {
    finish();
    return next.askWriteRetry(message);
}
void AddProgress::removeTempFolder() { next.removeTempFolder(); }
