/*
 * Ends the process, keeps the last error in errno, describes errors with strerror, and reads a
 * monotonic millisecond clock.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/clock.h"

void exitProcess(int code) {
    // _Exit skips the usual exit-time flushing, so all open C streams are flushed here first.
    std::fflush(nullptr);
    std::_Exit(code);
}

// The dynamic loader searches no program folder by default.
void restrictLibrarySearch() {}

uint32_t lastSystemError() { return static_cast<uint32_t>(errno); }
void setLastSystemError(uint32_t value) { errno = static_cast<int>(value); }

void describeSystemError(uint32_t value, char* text, size_t size) {
    if (size == 0) return;
    // Goes through %s so the text is cut to size and always terminated.
    std::snprintf(text, size, "%s", std::strerror(static_cast<int>(value)));
}

uint32_t tickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The result wraps modulo 2^32; for example, 5 s and 2500000 ns gives 5002.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000);
}
