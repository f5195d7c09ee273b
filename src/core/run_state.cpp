#include "core/run_state.h"

#include "core/error_accounting.h"
#include "core/system_hooks.h"
#include "core/user_services.h"

namespace {
bool clockStarted = false;
uint32_t referenceMs = 0;
}  // namespace

RunState& runState() {
    static RunState state;
    return state;
}

void abortCheck() {
    if (systemHooks().tickCountMs == nullptr) return;
    uint32_t now = systemHooks().tickCountMs();
    if (!clockStarted) {
        clockStarted = true;
        referenceMs = now;
    }
    if (now - referenceMs <= 100) return;
    if (runState().cancelState != 0) {
        raiseError(ExitUserBreak);
        fatalExit(ExitUserBreak);
    }
    userServices().pumpOneMessage();
}

void resetAbortCheckClock() { clockStarted = false; }
