/*
 * Writes the run's log as UTF-8 lines ending in CR LF. Every call does nothing once the file is
 * not open.
 */
#include "driver/run_log.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"

bool RunLog::open(const char* name) {
    // Errors are switched off first, so a failed create stays silent.
    file.reportErrors = false;
    if (!file.create(name, nullptr)) return false;
    // A fatal exit closes it as it stands: what it says is what happened.
    file.createdHere = false;
    return true;
}

void RunLog::line(bool highlight, const char* text) {
    if (!file.isOpen()) return;
    char utf8[4000];
    if (highlight) file.write("! ", 2);
    narrowToUtf8(text, utf8, sizeof utf8);
    file.write(utf8, std::strlen(utf8));
    file.write("\r\n", 2);
}

void RunLog::close(int exitCode) {
    if (!file.isOpen()) return;
    char text[32];
    std::snprintf(text, sizeof text, "Exit code: %d", exitCode);
    line(false, text);
    file.close();
}
