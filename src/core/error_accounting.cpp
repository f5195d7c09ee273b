/*
 * Implements error accounting on the installed run state. Each error line is handed to the user
 * services' output and counted in the run state's error-line tally. raiseError merges codes into
 * the run state's exit code by priority. A fatal condition records its code, asks the system hooks
 * to close all files, waits through the user services, and ends the process. Reports are dropped
 * once the run is cancelled and keep the caller's last-error value across the services' own system
 * calls.
 */
#include "core/error_accounting.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/crc32.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/system_hooks.h"
#include "core/user_services.h"

namespace {
ProcessExitHook exitHook = nullptr;
// The services may make system calls of their own while a report is
// written; the caller's last-error value must survive them.
class KeptLastError {
public:
    // A saved value of 0 is never written back, so a zero last-error is left as the services leave
    // it.
    KeptLastError() : saved(systemHooks().lastError != nullptr ? systemHooks().lastError() : 0) {}
    ~KeptLastError() {
        if (saved != 0 && systemHooks().setLastError != nullptr) systemHooks().setLastError(saved);
    }
    KeptLastError(const KeptLastError&) = delete;
    KeptLastError& operator=(const KeptLastError&) = delete;

private:
    uint32_t saved;
};

}  // namespace

SystemHooks& systemHooks() {
    static SystemHooks hooks;
    return hooks;
}

void beginRun() {
    crc32Update(0, nullptr, 0);  // builds the table before any timing-sensitive work
    runState().exitCode = 0;
}

int exitCode() { return runState().exitCode; }

// Warning and user break only replace 0; fatal also replaces a warning; any other code overwrites
// what is there. Example: after ExitCrc (3), a later ExitFatal leaves 3, while after ExitWarning
// it records 2.
void raiseError(int code) {
    int& recorded = runState().exitCode;
    switch (code) {
    case ExitWarning:
    case ExitUserBreak:
        if (recorded == 0) recorded = code;
        break;
    case ExitFatal:
        if (recorded == 0 || recorded == ExitWarning) recorded = code;
        break;
    default:
        recorded = code;
        break;
    }
}

void setProcessExitHook(ProcessExitHook hook) { exitHook = hook; }

void endProcess(int code) {
    // The installed hook runs first, so a test hook that unwinds never reaches the system exit;
    // std::_Exit is the last resort and skips atexit handlers and static destructors.
    if (exitHook != nullptr) exitHook(code);
    if (systemHooks().exitProcess != nullptr) systemHooks().exitProcess(code);
    std::_Exit(code);
}

void fatalExit(int code) {
    // The code is recorded before files are closed and before the wait, so the final exit code is
    // known by then.
    raiseError(code);
    if (systemHooks().closeAllFiles != nullptr) systemHooks().closeAllFiles();
    userServices().fatalStopWait();
    endProcess(code);
}

static void addErrorLineV(const char* format, va_list args) {
    char text[1024];
    // Output longer than 1023 characters is cut off here.
    std::vsnprintf(text, sizeof text, format, args);
    userServices().appendOutputLine(true, text);
    runState().errorLineCount++;
}

void addErrorLine(const char* format, ...) {
    if (format == nullptr) {
        runState().errorLineCount++;
        return;
    }
    // A null format only counts an error line, while an empty one is ignored entirely.
    if (*format == 0) return;
    va_list args;
    va_start(args, format);
    addErrorLineV(format, args);
    va_end(args);
}

void reportError(const char* format, ...) {
    if (runState().cancelled()) return;
    if (format == nullptr || *format == 0) return;
    KeptLastError kept;
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passing the formatted text as the argument of "%s" keeps any % inside names from being read
    // as a conversion.
    addErrorLine("%s", text);
}

void addInfoLine(const char* text) { writeLine("%s", text); }

void outOfMemory() {
    // Uses addErrorLine directly, so the message is written even after a cancellation.
    addErrorLine("%s", loadText(MsgNotEnoughMemory));
    fatalExit(ExitMemory);
}

// Open and create failures only report; the caller raises the exit code and decides whether to go
// on.
void openFailed(const char* name) { reportError(loadText(MsgCannotOpen), name); }

void createFailed(const char* name) { reportError(loadText(MsgCannotCreate), name); }

void readFailed(const char* name) {
    reportError(loadText(MsgReadError), name);
    fatalExit(ExitFatal);
}

void writeFailed(const char* name) {
    reportError(loadText(MsgWriteError), name);
    fatalExit(ExitWrite);
}

void closeFailed(const char* name) {
    reportError(loadText(MsgCloseError), name);
    fatalExit(ExitFatal);
}

void seekFailed(const char* name) {
    reportError(loadText(MsgSeekError), name);
    fatalExit(ExitFatal);
}
