/*
 * Implements the recording double: output lines are stored with their highlight flag, progress
 * keeps only the latest pair, and each prompt is counted and answered from the front of its
 * scripted list. An empty password answer or a 'C' overwrite answer also requests cancellation in
 * the run state, as a user cancel would. TestRun installs hooks, services and a fresh run state,
 * and its destructor restores the saved hooks and resets everything.
 */
#include "support/recording_services.h"

#include <cstring>

#include "core/error_accounting.h"
#include "core/run_state.h"
#include "core/system_hooks.h"
#include "platform/process.h"

void RecordingServices::appendOutputLine(bool highlight, const char* text) { lines.push_back({highlight, text}); }

void RecordingServices::setProgress(uint64_t total, uint64_t done) {
    lastTotal = total;
    lastDone = done;
}

bool RecordingServices::askPassword(char* password, const char* fileName) {
    passwordQuestions++;
    if (passwords.empty()) return UserServices::askPassword(password, fileName);
    std::string answer = passwords.front();
    passwords.erase(passwords.begin());
    // At most 127 characters are copied, followed by a terminator, so the caller's buffer must
    // hold 128 bytes.
    std::strncpy(password, answer.c_str(), 127);
    password[127] = 0;
    if (answer.empty()) runState().cancel = CancelState::Requested;
    return !answer.empty();
}

bool RecordingServices::askNextVolume(char* name) {
    volumeQuestions++;
    // An empty front answer refuses without being removed, so every later question refuses too.
    if (volumes.empty() || volumes.front().empty()) return false;
    std::strncpy(name, volumes.front().c_str(), 1023);
    name[1023] = 0;
    volumes.erase(volumes.begin());
    return true;
}

ReplaceDecision RecordingServices::askOverwrite(char*, uint32_t, uint32_t) {
    overwriteQuestions++;
    if (overwriteAnswers.empty()) return ReplaceDecision::Skip;
    const char answer = overwriteAnswers.front();
    overwriteAnswers.erase(overwriteAnswers.begin());
    switch (answer) {
    case 'Y': return ReplaceDecision::Replace;
    case 'N': return ReplaceDecision::Skip;
    case 'R': return ReplaceDecision::Rename;
    case 'C': runState().cancel = CancelState::Requested; return ReplaceDecision::Cancel;
    default: return ReplaceDecision::NotShown;
    }
}

std::vector<std::string> RecordingServices::errorLines() const {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.highlight) out.push_back(line.text);
    return out;
}

bool RecordingServices::hasLine(const std::string& text) const {
    for (const auto& line : lines)
        if (line.text == text) return true;
    return false;
}

namespace {
[[noreturn]] void throwingExit(int code) { throw ProcessExit{code}; }
}  // namespace

// The current hooks are copied before installSystemHooks replaces them, so that the destructor can
// put them back.
TestRun::TestRun() : savedHooks(systemHooks()) {
    installSystemHooks();
    setUserServices(&services);
    setProcessExitHook(throwingExit);
    runState() = RunState{};
    beginRun();
}

TestRun::~TestRun() {
    setUserServices(nullptr);
    setProcessExitHook(nullptr);
    systemHooks() = savedHooks;
    runState() = RunState{};
    resetAbortCheckClock();
    beginRun();
}
