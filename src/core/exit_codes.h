#pragma once
// Process exit codes. 4 and 7 are not used.
enum ExitCodeValue : int {
    ExitSuccess = 0,
    ExitWarning = 1,
    ExitFatal = 2,
    ExitCrc = 3,
    ExitWrite = 5,
    ExitOpen = 6,
    ExitMemory = 8,
    ExitCreate = 9,
    ExitUserBreak = 255,
};
