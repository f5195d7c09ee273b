/*
 * Holds the run-state pointer, which falls back to a static default record, and the reference tick
 * of the cancellation point.
 */
#include "core/run_state.h"

#include "core/error_accounting.h"
#include "core/system_hooks.h"
#include "core/user_services.h"

namespace {
bool clockStarted = false;
uint32_t referenceMs = 0;
RunState defaultState;
RunState* installed = &defaultState;
}  // namespace

RunState& runState() { return *installed; }

RunState* installRunState(RunState* state) {
    // The default record is returned as nullptr, so putting the result back restores the default.
    RunState* previous = installed != &defaultState ? installed : nullptr;
    installed = state != nullptr ? state : &defaultState;
    return previous;
}

void abortCheck() {
    if (systemHooks().tickCountMs == nullptr) return;
    uint32_t now = systemHooks().tickCountMs();
    if (!clockStarted) {
        clockStarted = true;
        referenceMs = now;
    }
    // Unsigned subtraction survives the tick counter wrapping. The reference never moves, so every
    // call after the first 100 ms acts.
    if (now - referenceMs <= 100) return;
    if (runState().cancelled()) {
        raiseError(ExitUserBreak);
        fatalExit(ExitUserBreak);
    }
    userServices().pumpOneMessage();
}

void resetAbortCheckClock() { clockStarted = false; }
