#pragma once
// What the core needs from the operating system but may not include, since
// every layer, the platform among them, sits above it: closing the open files
// and ending the process on a fatal stop, the millisecond clock of the
// cancellation point, and keeping the system's last-error value across a
// report. The platform layer fills these in once at the start of a program
// (installSystemHooks in platform/process.h); tests may put their own.
// Unset, a fatal stop closes nothing and ends through std::_Exit, the clock
// stands still (a cancel is never acted on) and the last error is not kept.
#include <cstdint>

struct SystemHooks {
    bool (*closeAllFiles)() = nullptr;
    void (*exitProcess)(int code) = nullptr;  // must not return
    uint32_t (*tickCountMs)() = nullptr;      // wraps; differences only
    uint32_t (*lastError)() = nullptr;
    void (*setLastError)(uint32_t value) = nullptr;
};

// The hooks of the process: the module and the command-line tool are single
// threaded where they are used, and tests run one case at a time.
SystemHooks& systemHooks();
