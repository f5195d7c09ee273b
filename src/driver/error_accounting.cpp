/*
 * Keeps the run's exit code and its count of error lines, and turns file and memory failures into
 * reported lines. raiseError ranks the codes so that a milder one never replaces a worse one.
 * fatalExit records the code, closes every file, lets the user services wait, then ends the
 * process through the optional hook. Open and create failures are only reported, while read,
 * write, close, seek and memory failures end the process.
 */
#include "driver/error_accounting.h"

#include <cstdarg>
#include <cstdio>

#include "driver/crc32.h"
#include "driver/messages.h"
#include "driver/run_state.h"
#include "driver/user_services.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {
// 0 means no error yet; only beginRun and raiseError write it.
int recordedExitCode = 0;
ProcessExitHook exitHook = nullptr;
}  // namespace

void beginRun() {
    crc32Update(0, nullptr, 0);  // builds the table before any timing-sensitive work
    recordedExitCode = 0;
}

int exitCode() { return recordedExitCode; }

void raiseError(int code) {
    switch (code) {
    case ExitWarning:
    case ExitUserBreak:
        // Only the first problem counts: ExitUserBreak followed by ExitWarning keeps
        // ExitUserBreak.
        if (recordedExitCode == 0) recordedExitCode = code;
        break;
    case ExitFatal:
        // A fatal stop outranks a warning but not a user break: ExitUserBreak then ExitFatal still
        // exits with ExitUserBreak.
        if (recordedExitCode == 0 || recordedExitCode == ExitWarning) recordedExitCode = code;
        break;
    default:
        // Any other code replaces whatever was recorded, even ExitFatal.
        recordedExitCode = code;
        break;
    }
}

void setProcessExitHook(ProcessExitHook hook) { exitHook = hook; }

void endProcess(int code) {
    // The hook sees the code before the process is gone.
    if (exitHook != nullptr) exitHook(code);
    exitProcess(code);
}

void fatalExit(int code) {
    raiseError(code);
    closeAllFiles();
    userServices().fatalStopWait();
    endProcess(code);
}

static void addErrorLineV(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    userServices().appendOutputLine(true, text);
    runState().textAreaUsed = true;
    runState().errorLineCount++;
}

void addErrorLine(const char* format, ...) {
    // A null format counts an error line without printing anything, and an empty one does neither.
    if (format == nullptr) {
        runState().errorLineCount++;
        return;
    }
    if (*format == 0) return;
    va_list args;
    va_start(args, format);
    addErrorLineV(format, args);
    va_end(args);
}

void reportError(const char*, const char* format, ...) {
    // Nothing is reported once a cancel has begun.
    if (runState().cancelState != 0) return;
    if (format == nullptr || *format == 0) return;
    SavedLastError saved;
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passed through "%s" so that a percent sign in the formatted text is not read as a format
    // again; addErrorLineV cuts it to 1023 characters.
    addErrorLine("%s", text);
}

void addInfoLine(const char* text) { writeLine("%s", text); }

void outOfMemory() {
    addErrorLine("%s", loadText(MsgNotEnoughMemory));
    fatalExit(ExitMemory);
}

void openFailed(const char* name) { reportError(nullptr, loadText(MsgCannotOpen), name); }

void createFailed(const char* name) { reportError(nullptr, loadText(MsgCannotCreate), name); }

void readFailed(const char* name) {
    reportError(nullptr, loadText(MsgReadError), name);
    fatalExit(ExitFatal);
}

void writeFailed(const char* name) {
    reportError(nullptr, loadText(MsgWriteError), name);
    fatalExit(ExitWrite);
}

void closeFailed(const char* name) {
    reportError(nullptr, loadText(MsgCloseError), name);
    fatalExit(ExitFatal);
}

void seekFailed(const char* name) {
    reportError(nullptr, loadText(MsgSeekError), name);
    fatalExit(ExitFatal);
}
