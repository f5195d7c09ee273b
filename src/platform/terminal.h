#pragma once
// The console as the command-line tool sees it: whether the standard streams
// are terminals, and reading a line from the terminal with or without echo.
#include <cstddef>
#include <cstdio>

bool stdinIsTerminal();
bool stdoutIsTerminal();
// Columns of the terminal on stdout: COLUMNS when it holds a plausible
// number (the user's word, and what tests set), else what the terminal
// reports, else 80.
int terminalColumns();
// Reads one line from standard input into buffer (size bytes, always
// terminated, the line end removed). With hidden, typed characters are not
// echoed. False at the end of input.
bool readConsoleLine(char* buffer, size_t size, bool hidden);

// Writes narrow text to stdout or stderr. A Windows console gets it as UTF-16
// (WriteConsoleW), so every name shows whatever the console's code page; a
// pipe or file, and every stream on POSIX, gets the bytes as they are (UTF-8
// in the command-line tool).
void writeText(std::FILE* stream, const char* text);
// printf-style formatting into writeText.
// The C++ runtime formats with its own ISO printf on mingw too (%zu works),
// so the check is the GNU one there, not the system's older printf.
void printText(std::FILE* stream, const char* format, ...)
#if defined(__MINGW32__)
    __attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
