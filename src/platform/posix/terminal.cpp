// POSIX side of the console services.
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool stdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

int terminalColumns() {
    // COLUMNS counts only when it parses to 1-9999: "120" gives 120, while "0" or "abc" falls
    // through to the terminal query.
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::strtol(columns, nullptr, 10);
        if (value > 0 && value < 10000) return int(value);
    }
    winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    // Neither source answered, as when stdout is a pipe.
    return 80;
}

bool readConsoleLine(char* buffer, size_t size, bool hidden) {
    if (size == 0) return false;
    buffer[0] = 0;
    termios saved {};
    bool restore = false;
    // Echo goes off only when stdin's settings can be read; restore records whether the change
    // took effect.
    if (hidden && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        restore = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    // A line longer than size - 1 bytes comes back in part, and the rest stays unread.
    bool got = std::fgets(buffer, int(size), stdin) != nullptr;
    if (restore) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The typed line end was not echoed, so one is written to stderr to move the cursor on.
        std::fputc('\n', stderr);
    }
    if (!got) {
        buffer[0] = 0;
        return false;
    }
    // Cuts at the first CR or LF, so a CRLF line end goes as well.
    buffer[std::strcspn(buffer, "\r\n")] = 0;
    return true;
}

void writeText(std::FILE* stream, const char* text) { std::fputs(text, stream); }
