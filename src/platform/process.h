#pragma once
// Process-level services: ending the process and keeping the system's
// last-error value across a report.
#include <cstddef>
#include <cstdint>

[[noreturn]] void exitProcess(int code);

// The full path of the running program's file; false when the system does not
// tell or it does not fit size. (In a file of its own: the module never asks.)
bool programPath(char* path, size_t size);
// Libraries loaded by name come from the system folder only, never from the
// program's own folder or the current directory, where a planted file of the
// same name would run inside the process. Called first thing at start.
void restrictLibrarySearch();

uint32_t lastSystemError();
void setLastSystemError(uint32_t value);
// The system's own words for an error value (without a final period or line
// end), for messages that say why something failed.
void describeSystemError(uint32_t value, char* text, size_t size);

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

// Gives the core what it needs of the system (core/system_hooks.h): file
// closing and the process end for a fatal stop, the clock, the last error.
// Every program calls this once before its work starts.
void installSystemHooks();
