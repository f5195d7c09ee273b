#pragma once
// Parses the ulk command line and runs the command; returns the exit code.
int runUlkCommand(int argc, char** argv);
