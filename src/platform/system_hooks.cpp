// The platform's side of the core's system seam.
#include "core/system_hooks.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"

void installSystemHooks() {
    SystemHooks& hooks = systemHooks();
    hooks.closeAllFiles = closeAllFiles;
    hooks.exitProcess = exitProcess;
    hooks.tickCountMs = tickCountMs;
    hooks.lastError = lastSystemError;
    hooks.setLastError = setLastSystemError;
}
