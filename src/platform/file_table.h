#pragma once
// Registration of open files for the fatal-exit path (backends only).
#include "platform/file.h"

constexpr int kOpenFileTableSize = 256;

void registerOpenFile(File* file);
void unregisterOpenFile(File* file);
// True while closeAllFiles runs: a failed close then keeps its table entry.
bool closeAllFilesRunning();

// The names fit the 1024-unit buffers of File. A longer name is refused
// rather than stored cut: a cut name could delete a different file.
bool namesFitFile(const char* name, const wchar_t* nameW);
