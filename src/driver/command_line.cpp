#include "driver/command_line.h"

#include <cstring>

#include "platform/charset.h"

namespace {

// A blank followed by a switch character ends an unquoted value.
bool startsSwitch(const char* p) { return p[0] == ' ' && (p[1] == '/' || p[1] == '-'); }

// Copies the value at p (after "=") into out, cut to size; returns the
// position after it.
const char* readSwitchValue(const char* p, char* out, size_t size) {
    const char* end;
    if (*p == '"') {
        p++;
        end = std::strchr(p, '"');
        if (end == nullptr) end = p + std::strlen(p);
    } else {
        end = p;
        while (*end != 0 && !startsSwitch(end)) end++;
        while (end > p && end[-1] == ' ') end--;
    }
    size_t length = static_cast<size_t>(end - p);
    if (length >= size) length = size - 1;
    std::memcpy(out, p, length);
    out[length] = 0;
    return *end == '"' ? end + 1 : end;
}

// The switch name at p (after the switch character), any letter case,
// followed by the end or a blank unless it ends in "=".
bool isSwitch(const char* p, const char* name) {
    const size_t length = std::strlen(name);
    if (!equalsIgnoreCaseN(p, name, length)) return false;
    return name[length - 1] == '=' || p[length] == 0 || p[length] == ' ';
}

}  // namespace

// The tail starts at the first blank or slash after the program path; a
// quoted program path is stepped over first. A quote that never closes makes
// the whole line meaningless, so it yields neither tail nor switch. A tail
// longer than the buffer is cut to 1023 characters.
CommandLineInfo parseCommandLine(const char* commandLine) {
    CommandLineInfo info;
    std::memset(&info, 0, sizeof info);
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
        // A whole switch in quotes ("/D=C:\A B", as programs quote an
        // argument with blanks) is the switch with its value up to the quote.
        if (*p == '"' && !(quotes & 1) && (p == tail || p[-1] == ' ') && p[1] == '/') {
            char* value = isSwitch(p + 2, "d=") ? info.destination : isSwitch(p + 2, "log=") ? info.logFile : nullptr;
            if (value != nullptr) {
                const char* start = p + (value == info.destination ? 4 : 6);
                const char* end = std::strchr(start, '"');
                if (end == nullptr) end = start + std::strlen(start);
                const size_t length = static_cast<size_t>(end - start);
                std::memcpy(value, start, length);  // shorter than the tail it comes from
                value[length] = 0;
                p = *end == '"' ? end : end - 1;
                continue;
            }
        }
        if (*p == '"') quotes++;
        if (quotes & 1) continue;
        bool switchChar = *p == '/' || (*p == '-' && (p == tail || p[-1] == ' '));
        if (!switchChar) continue;
        // A value's quotes are its own: the scan goes on after it.
        if (isSwitch(p + 1, "s"))
            info.silentSwitch = true;
        else if (isSwitch(p + 1, "uninstall"))
            info.uninstall = true;
        else if (isSwitch(p + 1, "d="))
            p = readSwitchValue(p + 3, info.destination, sizeof info.destination) - 1;
        else if (isSwitch(p + 1, "log="))
            p = readSwitchValue(p + 5, info.logFile, sizeof info.logFile) - 1;
        else if (isSwitch(p + 1, "cleanup="))
            p = readSwitchValue(p + 9, info.cleanup, sizeof info.cleanup) - 1;
    }
    if (std::strspn(tail, " ") == std::strlen(tail)) info.commandTail[0] = 0;
    return info;
}
