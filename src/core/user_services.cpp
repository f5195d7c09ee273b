/*
 * Gives UserServices the behaviour of an absent user: prompts are refused, progress and pumping do
 * nothing, and entry lines go out through writeLine. An implementation that discards lines serves
 * until setUserServices installs another, and every caller reaches the current one through
 * userServices().
 */
#include "core/user_services.h"

#include <cstdarg>
#include <cstdio>

#include "core/messages.h"
#include "core/run_state.h"

const char* UserServices::ownText(int, const char* catalogueText) { return catalogueText; }

bool UserServices::showEntryLine(const char* name, bool skipped) {
    writeLine(loadText(skipped ? MsgSkipping : MsgExtracting), name);
    pumpOneMessage();
    return !runState().cancelled();
}

void UserServices::setProgress(uint64_t, uint64_t) {}
void UserServices::pumpOneMessage() {}
void UserServices::fatalStopWait() {}

bool UserServices::askPassword(char* password, const char*) {
    password[0] = 0;
    // Refusing the password also marks the run cancelled, so the work stops at its next
    // cancellation point.
    runState().cancel = CancelState::Requested;
    return false;
}

bool UserServices::askNextVolume(char*) { return false; }

ReplaceDecision UserServices::askOverwrite(char*, uint32_t, uint32_t) { return ReplaceDecision::Skip; }

bool UserServices::askWriteRetry(const char*) { return false; }

void UserServices::removeTempFolder() {}

namespace {

// Without an installed implementation lines go nowhere.
struct SilentServices final : UserServices {
    void appendOutputLine(bool, const char*) override {}
};

SilentServices silentServices;
UserServices* current = &silentServices;

}  // namespace

UserServices& userServices() { return *current; }

void setUserServices(UserServices* services) { current = services ? services : &silentServices; }

void writeLine(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 characters plus the NUL.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    userServices().appendOutputLine(false, text);
}
