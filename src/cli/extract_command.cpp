#include <cstdio>

#include "cli/ulk_options.h"

int runExtract(const ExtractCommandOptions&) {
    std::fprintf(stderr, "ulk: this command is not available yet\n");
    return 2;
}
