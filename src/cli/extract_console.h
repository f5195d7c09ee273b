#pragma once
// The console of ulk x and ulk t. On top of the plain console it says
// "Testing" in test runs, keeps existing files without asking when told so
// (or when there is nobody to ask) and says so for each of them, counts the
// error lines, can keep quiet about progress, and ends with one summary line,
// also when a fatal error ends the process.
#include <string>

#include "cli/console_services.h"
#include "cli/extract_tracker.h"

struct ExtractConsoleSettings {
    bool interactive = false;   // stdin is a terminal: prompts may be shown
    bool progress = false;      // stdout is a terminal: a progress bar may be drawn
    bool testing = false;       // ulk t
    bool quiet = false;         // no entry lines, no progress
    bool keepExisting = false;  // --overwrite=never
};

class ExtractConsole : public ConsoleServices {
public:
    ExtractConsole(const ExtractConsoleSettings& settings, const ExtractTracker& tracker);

    void appendOutputLine(bool highlight, const char* text) override;
    bool showEntryLine(const char* name, bool skipped) override;
    void setProgress(uint64_t total, uint64_t done) override;
    void fatalStopWait() override;
    bool askPassword(char* password, const char* fileName) override;
    bool askNextVolume(char* name) override;
    ReplaceDecision askOverwrite(char* name, uint32_t size, uint32_t dosTime) override;

    // The summary line at the normal end of the run.
    void finish();

private:
    // An entry line waits until something else is shown, so that a kept file
    // gets one line that says so instead of an "Extracting" line.
    void showPendingLine();
    void printSummary();

    ExtractConsoleSettings settings;
    const ExtractTracker& tracker;
    std::string pendingLine;
    std::string entryName;
    int keptFiles = 0;
    int errorLines = 0;
    bool summaryShown = false;
};

// "All OK: 3 files, 1200 bytes extracted" and its forms with kept files and errors.
std::string summaryLine(bool testing, const RunTotals& totals, int keptFiles, int errorLines, int exitCode);
