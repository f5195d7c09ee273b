#pragma once
// The module's command line: the tail handed to every Setup program and the
// switches found in it: /S, /D=PATH (the destination), /LOG=FILE and
// /UNINSTALL. The tail keeps them all, as it keeps /S.
#include <cstddef>

// Plain fields, zeroed by parseCommandLine: member initialisers would make
// the compiler keep a 4 KB image of the record in the module.
struct CommandLineInfo {
    char commandTail[1024];
    bool silentSwitch;
    // The value of /D= and /LOG=: quoted, up to the closing quote; else up
    // to a blank that starts another switch, or the end (so an unquoted path
    // with blanks works as the last switch). "" when absent; the last wins.
    char destination[1024];
    char logFile[1024];
    bool uninstall;
    char cleanup[1024];  // /CLEANUP=, given by an uninstaller to its copy
};

// commandLine may be null (no command line available).
CommandLineInfo parseCommandLine(const char* commandLine);
