#pragma once
// /LOG=FILE: every line of the run's log, its summary and its exit code, as
// UTF-8 text, for administrators of silent installs. The log never stops a
// run: a file that cannot be written is given up without a word.
#include "platform/file.h"

class RunLog {
public:
    RunLog() = default;
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Creates (replaces) the file; false when it cannot be made.
    bool open(const char* name);
    bool isOpen() const { return file.isOpen(); }
    // One line, given in the narrow code page, with an "! " mark for an error.
    void line(bool highlight, const char* text);
    // "Exit code: N", then the file is closed.
    void close(int exitCode);

private:
    File file;
};
