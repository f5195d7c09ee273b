#include <cstdio>

#include "cli/ulk_options.h"

int runList(const ListOptions&) {
    std::fprintf(stderr, "ulk: this command is not available yet\n");
    return 2;
}
