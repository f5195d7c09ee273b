#include "cli/ulk_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace {
constexpr const char* kVersion = "0.1.0";
}

int runUlkCommand(int argc, char** argv) {
    CLI::App app{"ulk: list, test, extract and create ULK archives and installers"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    CLI11_PARSE(app, argc, argv);
    return 0;
}
