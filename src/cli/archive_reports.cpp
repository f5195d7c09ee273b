/*
 * Builds the tool's reports about inputs it cannot use from catalogue texts and passes them to
 * reportError. The error-value overload first turns the value into the system's words.
 */
#include "cli/archive_reports.h"

#include <cstdio>

#include "core/error_accounting.h"
#include "core/messages.h"
#include "platform/process.h"

void reportCannotOpen(const char* name, const char* reason) {
    char text[1200];
    std::snprintf(text, sizeof text, loadText(MsgCannotOpen), name);
    reportError("%s: %s", text, reason);
}

void reportCannotOpen(const char* name, uint32_t systemError) {
    char reason[256];
    describeSystemError(systemError, reason, sizeof reason);
    reportCannotOpen(name, reason);
}

void reportNotAnArchive(const char* name) { reportError("%s: %s", name, loadText(MsgUnknownFormat)); }
