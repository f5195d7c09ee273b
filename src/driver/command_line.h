#pragma once
// The module's command line: the tail handed to every Setup program and the
// silent switch found in it.
#include <cstddef>

struct CommandLineInfo {
    char commandTail[1024] = {};
    bool silentSwitch = false;
};

// commandLine may be null (no command line available).
CommandLineInfo parseCommandLine(const char* commandLine);
