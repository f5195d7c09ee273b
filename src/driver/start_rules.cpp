/*
 * Decision functions of the start dialog. They read only their arguments and loaded texts, so the
 * window code and the tests share them.
 */
#include "driver/start_rules.h"

#include <cstdio>
#include <cstring>

#include "core/exit_codes.h"
#include "core/messages.h"
#include "script/sfx_settings.h"

int progressPercent(uint64_t total64, uint64_t done64) {
    uint32_t total = uint32_t(total64);
    uint32_t done = uint32_t(done64);
    // Keeps done * 100 inside 32 bits.
    if (done > 1000000) {
        total >>= 8;
        done >>= 8;
    }
    if (total == 0) return 0;
    if (done > total) return 100;
    return int(done * 100 / total);
}

SilentPlan silentPlan(int silentMode) {
    SilentPlan plan;
    plan.showsHtmlText = silentMode == SilentInteractive;
    plan.runsLicense = silentMode != SilentHidden;
    plan.locksDestination = silentMode == SilentLocked;
    return plan;
}

bool licenseAccepted(intptr_t dialogResult) { return dialogResult == 1; }

InstallPress installPress(int silentMode, CancelState cancel) {
    // There is no press in the interactive mode or once any cancel state is set.
    if (silentMode == SilentInteractive || cancel != CancelState::None) return InstallPress::None;
    // Mode 1 extracts before the dialog is ever shown; the others let it
    // appear first.
    return silentMode == SilentHidden ? InstallPress::SendNow : InstallPress::Post;
}

void buildDefaultText(char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    for (int number = MsgDefaultTextFirst; number <= MsgDefaultTextLast; number++) {
        size_t used = std::strlen(out);
        // Each text is appended after a blank. Once snprintf has cut the text at size, the later
        // parts add nothing.
        std::snprintf(out + used, size - used, " %s", loadText(number));
    }
}

void formatDestinationError(char* out, size_t size, const char* destination) {
    std::snprintf(out, size, "\"%s\"\n%s", destination, loadText(MsgFolderNotAccessible));
}

int summaryMessage(int exitCode) {
    if (exitCode == ExitCreate) return MsgFilesNotCreated;
    if (exitCode == ExitCrc) return MsgFilesCorrupt;
    return MsgErrorsEncountered;
}

CancelState cancelPressed(bool extracting, int errorLineCount) {
    return extracting && errorLineCount > 0 ? CancelState::Requested : CancelState::Closed;
}
