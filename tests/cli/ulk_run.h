#pragma once
// Runs the ulk command line in the test process with stdout and stderr
// captured; a fatal exit unwinds instead of ending the test program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ulk_command.h"
#include "support/recording_services.h"

struct UlkOutput {
    int code;
    std::string out, err;
};

inline UlkOutput ulk(std::vector<std::string> args) {
    TestRun run;
    args.insert(args.begin(), "ulk");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code;
    try {
        code = runUlkCommand(int(argv.size()), argv.data());
    } catch (const ProcessExit& exit) {
        code = exit.code;
    }
    std::string out = testing::internal::GetCapturedStdout();
    return {code, out, testing::internal::GetCapturedStderr()};
}
