/*
 * Holds the process-wide run state and the periodic cancel check, which either raises a user break
 * or lets one window message through.
 */
#include "driver/run_state.h"

#include "driver/error_accounting.h"
#include "driver/user_services.h"
#include "platform/clock.h"

namespace {
bool clockStarted = false;
uint32_t referenceMs = 0;
}  // namespace

RunState& runState() {
    static RunState state;
    return state;
}

void abortCheck() {
    uint32_t now = tickCountMs();
    if (!clockStarted) {
        clockStarted = true;
        referenceMs = now;
    }
    // Calls within 100 ms of the first call return at once; after that every call checks.
    // resetAbortCheckClock makes the next call the new start.
    if (now - referenceMs <= 100) return;
    if (runState().cancelState != 0) {
        raiseError(ExitUserBreak);
        fatalExit(ExitUserBreak);
    }
    userServices().pumpOneMessage();
}

void resetAbortCheckClock() { clockStarted = false; }
