// ulk: lists, tests, extracts and creates archives from the command line.
#include "cli/ulk_command.h"

int main(int argc, char** argv) { return runUlkCommand(argc, argv); }
