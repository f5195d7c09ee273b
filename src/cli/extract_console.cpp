/*
 * Adds what extraction and test runs need on top of the plain console. An entry's "Extracting" or
 * "Testing" line is held in pendingLine and printed by the next output, progress or prompt. If the
 * file is then kept, the held line is dropped and a "skipped, exists" line appears instead.
 * Highlighted lines are counted as errors, and kept files are counted too. One summary line,
 * guarded by summaryShown, ends the run from either finish or fatalStopWait.
 */
#include "cli/extract_console.h"

#include <cstdio>

#include "core/error_accounting.h"
#include "core/messages.h"
#include "core/run_state.h"

namespace {

std::string counted(uint64_t count, const char* singular, const char* plural) {
    // For example, counted(1, "file", "files") gives "1 file" and counted(0, ...) gives "0 files".
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string formatted(const char* format, const char* name) {
    char text[2048];
    std::snprintf(text, sizeof text, format, name);
    return text;
}

}  // namespace

std::string summaryLine(bool testing, const RunTotals& totals, int keptFiles, int errorLines, int exitCode) {
    std::string line = counted(totals.files, "file", "files") + ", " + counted(totals.bytes, "byte", "bytes") +
                       (testing ? " tested" : " extracted");
    if (keptFiles > 0) line += ", " + counted(uint64_t(keptFiles), "existing file", "existing files") + " kept";
    // A run that only warned says so: its lines are warnings, not errors.
    if (errorLines > 0)
        line += ", " + (exitCode == ExitWarning ? counted(uint64_t(errorLines), "warning", "warnings")
                                                : counted(uint64_t(errorLines), "error", "errors"));
    // For example, 3 intact files of 1200 bytes with no kept files, no error lines and exit code 0
    // give "All OK: 3 files, 1200 bytes extracted". Any error line drops the prefix.
    if (errorLines == 0 && exitCode == 0) line = "All OK: " + line;
    return line;
}

ExtractConsole::ExtractConsole(const ExtractConsoleSettings& settings, const ExtractTracker& tracker)
    : ConsoleServices(settings.interactive, settings.progress && !settings.quiet),
      settings(settings),
      tracker(tracker) {}

void ExtractConsole::showPendingLine() {
    if (pendingLine.empty()) return;
    std::string line;
    // Swapping empties pendingLine before printing, so the held line is shown only once.
    line.swap(pendingLine);
    ConsoleServices::appendOutputLine(false, line.c_str());
}

void ExtractConsole::appendOutputLine(bool highlight, const char* text) {
    showPendingLine();
    // Error lines are counted and shown even when quiet; only plain lines are suppressed.
    if (highlight)
        errorLines++;
    else if (settings.quiet)
        return;  // volume changes and the like are progress too
    ConsoleServices::appendOutputLine(highlight, text);
}

bool ExtractConsole::showEntryLine(const char* name, bool skipped) {
    showPendingLine();
    entryName = name;
    if (!settings.quiet) {
        const char* format = skipped ? loadText(MsgSkipping) : settings.testing ? "Testing %s" : loadText(MsgExtracting);
        pendingLine = formatted(format, name);
    }
    // Returns false once a cancel is requested, so the engine stops before the next entry.
    return !runState().cancelled();
}

void ExtractConsole::setProgress(uint64_t total, uint64_t done) {
    showPendingLine();
    ConsoleServices::setProgress(total, done);
}

bool ExtractConsole::askPassword(char* password, const char* fileName) {
    showPendingLine();
    return ConsoleServices::askPassword(password, fileName);
}

bool ExtractConsole::askNextVolume(char* name) {
    showPendingLine();
    return ConsoleServices::askNextVolume(name);
}

ReplaceDecision ExtractConsole::askOverwrite(char* name, uint32_t size, uint32_t dosTime) {
    // Without a terminal the plain console keeps the file without asking.
    ReplaceDecision answer = ReplaceDecision::Skip;
    if (!settings.keepExisting) {
        // Without a terminal nothing is shown before asking, so if the base console keeps the
        // file, the held line is dropped rather than printed.
        if (settings.interactive) showPendingLine();
        answer = ConsoleServices::askOverwrite(name, size, dosTime);
    }
    // Any decision other than Skip leaves the held line to be shown later.
    if (answer != ReplaceDecision::Skip) return answer;
    keptFiles++;
    pendingLine.clear();
    ConsoleServices::appendOutputLine(false, formatted("%s: skipped, exists", entryName.c_str()).c_str());
    return answer;
}

void ExtractConsole::printSummary() {
    // fatalStopWait and finish may both run; only the first prints.
    if (summaryShown) return;
    summaryShown = true;
    showPendingLine();
    finishProgress();
    const std::string line = summaryLine(settings.testing, tracker.totals(), keptFiles, errorLines, exitCode());
    ConsoleServices::appendOutputLine(false, line.c_str());
}

void ExtractConsole::fatalStopWait() {
    ConsoleServices::fatalStopWait();
    printSummary();
}

void ExtractConsole::finish() { printSummary(); }
