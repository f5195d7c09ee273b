#pragma once
// The state of one run that every layer reads: the cancel request, the error
// lines, the exit code. Its owner installs it: the installer's run in the
// module, the command in ulk; without one a default record serves.

// How far the user has stopped the run. Any state but None counts as a
// cancel: the work stops at its next cancellation point and error reports
// are no longer written.
enum class CancelState : unsigned char {
    None,
    Requested,  // stop requested (Cancel, Ctrl+C, a refused prompt)
    Closed,     // the module's dialog has ended for good
};

struct RunState {
    CancelState cancel = CancelState::None;
    int errorLineCount = 0;  // error lines written; never reset
    int exitCode = 0;        // raised by error accounting by the priority rule

    bool cancelled() const { return cancel != CancelState::None; }
};

// The installed record, else the default one. The module has one thread and
// one run, so one pointer serves every layer (the cancel check, error
// accounting, the prompts).
RunState& runState();
// Makes state the record that runState() returns (nullptr: the default
// record); returns the one installed before, for its owner to put back.
RunState* installRunState(RunState* state);

// The cancellation point and message pump of long work. After the first
// 100 ms of the process, a pending cancel ends the process with the user-break
// code; otherwise one waiting window message is let through.
void abortCheck();

// For tests: forget the reference moment of abortCheck.
void resetAbortCheckClock();
