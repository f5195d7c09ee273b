#pragma once
// What the start dialog decides, kept apart from the window code so that it
// can be checked anywhere: the progress percentage, what each silent mode
// does, the texts of the destination error and of the closing summary, and
// how Cancel moves the run state.
#include <cstddef>
#include <cstdint>

#include "core/run_state.h"

// Percentage of done in total, 0 to 100, from the low 32 bits of both.
int progressPercent(uint64_t total, uint64_t done);

// How the silent mode of the script or the command line shapes the dialog.
struct SilentPlan {
    bool showsHtmlText;     // the descriptive text goes into the HTML view
    bool runsLicense;       // the license dialog is run
    bool locksDestination;  // the destination field is disabled
};
SilentPlan silentPlan(int silentMode);

// The license dialog's result: only Accept (1) accepts. Decline (0) and a
// dialog the system could not create (-1) both count as declined.
bool licenseAccepted(intptr_t dialogResult);

// How Install is pressed at the end of the initialisation.
enum class InstallPress { None, SendNow, Post };
InstallPress installPress(int silentMode, CancelState cancel);

// The default descriptive text: a blank before each of its six parts.
void buildDefaultText(char* out, size_t size);
// "\"%s\"\n%s" with the destination and "folder is not accessible".
void formatDestinationError(char* out, size_t size, const char* destination);
// The message number of the summary box shown when a run wrote error lines.
int summaryMessage(int exitCode);

// The cancel state after Cancel (or closing the window); Closed when the
// dialog is to end with 0. During extraction only a stop is requested; with
// error lines already written the dialog stays so that they can be read.
CancelState cancelPressed(bool extracting, int errorLineCount);
