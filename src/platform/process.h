#pragma once
// Process-level services: ending the process and keeping the system's
// last-error value across a report.
#include <cstdint>

[[noreturn]] void exitProcess(int code);

uint32_t lastSystemError();
void setLastSystemError(uint32_t value);

// Saves the last-error value and restores it on release when it was not 0.
class SavedLastError {
public:
    SavedLastError() : saved(lastSystemError()) {}
    ~SavedLastError() {
        if (saved != 0) setLastSystemError(saved);
    }
    SavedLastError(const SavedLastError&) = delete;
    SavedLastError& operator=(const SavedLastError&) = delete;

private:
    uint32_t saved;
};
