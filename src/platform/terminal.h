#pragma once
// The console as the command-line tool sees it: whether the standard streams
// are terminals, and reading a line from the terminal with or without echo.
#include <cstddef>

bool stdinIsTerminal();
bool stdoutIsTerminal();
bool stderrIsTerminal();
// Reads one line from standard input into buffer (size bytes, always
// terminated, the line end removed). With hidden, typed characters are not
// echoed. False at the end of input.
bool readConsoleLine(char* buffer, size_t size, bool hidden);
