#pragma once
// The process-wide run state shared by the work and the user services.
struct RunState {
    void* startDialogWindow = nullptr;  // owner of prompts while the start dialog exists
    int cancelState = 0;                // 0 running, 1 cancel requested, 2 dialog ended for good
    int errorLineCount = 0;             // error lines written; never reset
    bool finished = false;
    bool extracting = false;
    bool fatalStop = false;
    bool textAreaUsed = false;
};

RunState& runState();

// The cancellation point and message pump of long work. After the first
// 100 ms of the process, a pending cancel ends the process with the user-break
// code; otherwise one waiting window message is let through.
void abortCheck();

// For tests: forget the reference moment of abortCheck.
void resetAbortCheckClock();
