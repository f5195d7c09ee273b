/*
 * Provides the console's user services: output lines, a percentage progress bar redrawn in place
 * with carriage returns, and terminal prompts for passwords, next volumes and replacing files. The
 * shared state is shownPercent, where -1 means no bar is on screen. Every prompt and output line
 * first calls finishProgress so that its text never starts on the bar's line. Prompts refuse
 * without reading anything when interactive is false. decideReplace receives this object, whose
 * askReplace, askRename and clearAttributes are its ReplacePrompts overrides.
 */
#include "cli/console_services.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/run_state.h"
#include "crypt/secure_wipe.h"
#include "driver/start_rules.h"
#include "platform/fs_ops.h"
#include "platform/terminal.h"
#include "platform/time_value.h"

ConsoleServices::~ConsoleServices() {
    finishProgress();
    rememberedPassword.wipe();
}

void ConsoleServices::finishProgress() {
    if (shownPercent < 0) return;
    // The bar is at most "100%", four characters, so six blanks between two carriage returns erase
    // it and leave the cursor at the start of the line.
    writeText(stdout, "\r      \r");
    std::fflush(stdout);
    shownPercent = -1;
}

void ConsoleServices::appendOutputLine(bool highlight, const char* text) {
    finishProgress();
    std::FILE* stream = highlight ? stderr : stdout;
    printText(stream, "%s\n", text);
    std::fflush(stream);
}

void ConsoleServices::setProgress(uint64_t total, uint64_t done) {
    if (!progress) return;
    // The percentage of the dialog's progress bar.
    const int percent = progressPercent(total, done);
    // A redraw happens only when the whole percent changes, so many calls for small steps print
    // nothing.
    if (percent == shownPercent) return;
    shownPercent = percent;
    printText(stdout, "\r%3d%%", percent);
    std::fflush(stdout);
}

void ConsoleServices::fatalStopWait() { finishProgress(); }

// An empty line refuses, like Cancel: the run stops.
bool ConsoleServices::askPasswordLine(char* entered, const char* fileName, void* console) {
    // A static callback for providePassword; the console object comes back through the void
    // pointer that askPassword passes as this.
    auto* self = static_cast<ConsoleServices*>(console);
    if (!self->interactive) return false;
    self->finishProgress();
    printText(stderr, "Enter password for %s: ", fileName);
    std::fflush(stderr);
    char line[512];
    const bool given = readConsoleLine(line, sizeof line, true) && line[0] != 0;
    if (given) {
        // Input is cut to kPasswordSize - 1 characters so that the terminator still fits; for
        // example, a 600-character line is cut short, never overflowing entered.
        const size_t length = strnlen(line, kPasswordSize - 1);
        std::memcpy(entered, line, length);
        entered[length] = 0;
    }
    // The typed password is erased from the stack buffer whether it was accepted or not.
    secureWipe(line, sizeof line);
    return given;
}

bool ConsoleServices::askPassword(char* password, const char* fileName) {
    // Without a terminal nobody was asked, so nobody cancelled: the entry is
    // refused and the run ends as one that extracted nothing, not as a break.
    if (!interactive && rememberedPassword.text[0] == 0) {
        password[0] = 0;
        return false;
    }
    // A remembered password may answer without a terminal, which is why the refusal above also
    // requires an empty remembered text.
    return providePassword(rememberedPassword, password, fileName, askPasswordLine, this);
}

bool ConsoleServices::askNextVolume(char* name) {
    if (!interactive) return false;
    finishProgress();
    printText(stderr, "The next volume %s was not found.\nEnter its name (empty to cancel): ", name);
    std::fflush(stderr);
    char line[1024];
    if (!readConsoleLine(line, sizeof line, false) || line[0] == 0) return false;
    std::strcpy(name, line);
    return true;
}

ReplaceDecision ConsoleServices::askOverwrite(char* name, uint32_t size, uint32_t dosTime) {
    return decideReplace(*this, {overwriteAll, skipAll}, name, size, dosTime);
}

// Without a terminal nobody answers: the file is kept. At the end of the
// input too; an unknown answer asks again.
ReplaceAnswer ConsoleServices::askReplace(const char* name, uint32_t size, uint32_t dosTime) {
    if (!interactive) return ReplaceAnswer::No;
    finishProgress();
    TimeValue time;
    time.fromDosTime(dosTime);
    for (;;) {
        printText(stderr,
                  "%s already exists.\nReplace it with the archived file (%u bytes, modified on "
                  "%04u-%02u-%02u %02u:%02u)?\n[y]es, [n]o, [A]ll, [N]one, [r]ename, [q]uit: ",
                  name, size, time.year, time.month, time.day, time.hour, time.minute);
        std::fflush(stderr);
        char line[1024];
        // A failed read, such as the end of input, keeps the file instead of looping forever on
        // the question.
        if (!readConsoleLine(line, sizeof line, false)) return ReplaceAnswer::No;
        switch (line[0]) {
        case 'y': return ReplaceAnswer::Yes;
        case 'A': return ReplaceAnswer::YesToAll;
        case 'n': return ReplaceAnswer::No;
        case 'N': return ReplaceAnswer::NoToAll;
        case 'r': return ReplaceAnswer::Rename;
        case 'q': return ReplaceAnswer::Cancel;
        default: break;
        }
    }
}

// An empty name asks the replace question again.
bool ConsoleServices::askRename(char* name) {
    printText(stderr, "New name: ");
    std::fflush(stderr);
    char renamed[kRenameTransfer];  // the replace prompt's limit: 79 characters
    if (!readConsoleLine(renamed, sizeof renamed, false) || renamed[0] == 0) return false;
    std::strcpy(name, renamed);
    return true;
}

// A read-only file must be replaceable.
void ConsoleServices::clearAttributes(const char* name) { ::clearAttributes(name, nullptr); }

const char* ConsoleServices::ownText(int number, const char* catalogueText) {
    // Catalogue text wins whenever it is non-empty; the built-in texts fill only the listed
    // numbers.
    if (catalogueText != nullptr && *catalogueText != 0) return catalogueText;
    switch (number) {
    case MsgSeekError: return "Seek error in the file %s";
    case MsgServiceHeaderCorrupt: return "A service block header is corrupt";
    case MsgServiceUnknownMethod: return "Unknown method in a service block";
    case MsgServiceCrcFailed: return "CRC failed in the service block %s";
    case MsgSecurityDataMalformed: return "The security data of %s is malformed";
    case MsgSecurityNotSet: return "Cannot set the security data of %s";
    case MsgStreamNameTooLong: return "A stream name of %s is too long";
    // Other numbers return the catalogue's value unchanged, even if it is null or empty.
    default: return catalogueText;
    }
}

namespace {
extern "C" void onInterrupt(int) {
    // The handler only sets a flag; the work itself checks it and stops.
    runState().cancel = CancelState::Requested;
    // Re-arms the handler, because on some platforms delivering a signal resets its handling to
    // the default, and a second Ctrl+C would then kill the process.
    std::signal(SIGINT, onInterrupt);
}
}  // namespace

void installInterruptHandler() { std::signal(SIGINT, onInterrupt); }
