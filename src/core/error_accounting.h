#pragma once
// Error accounting: problems are reported, never thrown. A report adds an
// error line to the message area (unless the user has cancelled) and raises
// the recorded exit code by the priority rule; conditions that cannot go on
// end the process through fatalExit. The error lines and the exit code are
// those of the installed run state (core/run_state.h).
#include "core/exit_codes.h"

// Starts the exit code of the installed run state afresh.
void beginRun();
int exitCode();
void raiseError(int code);
[[noreturn]] void fatalExit(int code);

// An error line from a format and its arguments; the exit code is raised by the caller.
void reportError(const char* format, ...);
// With format == nullptr only the error-line count grows.
void addErrorLine(const char* format, ...);
void addInfoLine(const char* text);

[[noreturn]] void outOfMemory();
void openFailed(const char* name);
void createFailed(const char* name);
[[noreturn]] void readFailed(const char* name);
[[noreturn]] void writeFailed(const char* name);
[[noreturn]] void closeFailed(const char* name);
[[noreturn]] void seekFailed(const char* name);

// How the process ends. The default ends the process with the code; tests
// and fuzzers install a hook that unwinds instead (the hook must not return).
using ProcessExitHook = void (*)(int code);
void setProcessExitHook(ProcessExitHook hook);
[[noreturn]] void endProcess(int code);
