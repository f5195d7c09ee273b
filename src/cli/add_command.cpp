#include <cstdio>

#include "cli/ulk_options.h"

int runAdd(const AddOptions&) {
    std::fprintf(stderr, "ulk: this command is not available yet\n");
    return 2;
}
