#pragma once
// A user-services double that records every line and answers prompts from
// scripted values, plus a guard that turns the process exit into an exception
// so that tests can watch fatal paths.
#include <cstdint>
#include <string>
#include <vector>

#include "core/system_hooks.h"
#include "core/user_services.h"

struct RecordedLine {
    bool highlight;
    std::string text;
};

struct RecordingServices : UserServices {
    std::vector<RecordedLine> lines;
    std::vector<std::string> passwords;  // answers to askPassword, in order
    std::vector<std::string> volumes;    // answers to askNextVolume ("" = cancel)
    std::vector<char> overwriteAnswers;  // answers to askOverwrite: 'Y', 'N', 'R' or 'C'
    int passwordQuestions = 0;
    int volumeQuestions = 0;
    int overwriteQuestions = 0;
    uint64_t lastTotal = 0, lastDone = 0;

    void appendOutputLine(bool highlight, const char* text) override;
    void setProgress(uint64_t total, uint64_t done) override;
    bool askPassword(char* password, const char* fileName) override;
    bool askNextVolume(char* name) override;
    ReplaceDecision askOverwrite(char* name, uint32_t size, uint32_t dosTime) override;

    std::vector<std::string> errorLines() const;
    bool hasLine(const std::string& text) const;
};

// Thrown by the exit hook in place of ending the process.
struct ProcessExit {
    int code;
};

// Installs a RecordingServices, the platform's system hooks and the throwing
// exit hook, resets the run state and the exit code; undoes all of it on
// destruction (a test may replace a hook, such as the clock, in between).
class TestRun {
public:
    TestRun();
    ~TestRun();
    RecordingServices services;

private:
    SystemHooks savedHooks;
};
