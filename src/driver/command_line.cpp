#include "driver/command_line.h"

#include <cstring>

// The tail starts at the first blank or slash after the program path; a
// quoted program path is stepped over first. A quote that never closes makes
// the whole line meaningless, so it yields neither tail nor switch. A tail
// longer than the buffer is cut to 1023 characters.
CommandLineInfo parseCommandLine(const char* commandLine) {
    CommandLineInfo info;
    if (commandLine == nullptr) return info;
    const char* search = commandLine;
    if (*commandLine == '"') {
        search = std::strchr(commandLine + 1, '"');
        if (search == nullptr) return info;
    }
    const char* start = std::strpbrk(search, " /");
    if (start == nullptr) return info;
    std::strncpy(info.commandTail, start, sizeof info.commandTail - 1);

    const char* tail = info.commandTail;
    int quotes = 0;
    for (const char* p = tail; *p != 0; p++) {
        if (*p == '"') quotes++;
        if (quotes & 1) continue;
        bool switchChar = *p == '/' || (*p == '-' && (p == tail || p[-1] == ' '));
        if (switchChar && (p[1] == 's' || p[1] == 'S') && (p[2] == 0 || p[2] == ' ')) {
            info.silentSwitch = true;
            break;
        }
    }
    if (std::strspn(tail, " ") == std::strlen(tail)) info.commandTail[0] = 0;
    return info;
}
