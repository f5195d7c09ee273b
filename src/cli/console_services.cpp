#include "cli/console_services.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/run_state.h"
#include "platform/fs_ops.h"
#include "platform/terminal.h"
#include "platform/time_value.h"

ConsoleServices::~ConsoleServices() {
    finishProgress();
    volatile char* wipe = rememberedPassword;
    for (size_t i = 0; i < sizeof rememberedPassword; i++) wipe[i] = 0;
}

void ConsoleServices::finishProgress() {
    if (shownPercent < 0) return;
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
    // Only the low 32 bits count, as in the dialog's progress bar.
    uint32_t all = uint32_t(total), part = uint32_t(done);
    int percent = all == 0 ? 0 : int(uint64_t(part > all ? all : part) * 100 / all);
    if (percent == shownPercent) return;
    shownPercent = percent;
    printText(stdout, "\r%3d%%", percent);
    std::fflush(stdout);
}

void ConsoleServices::fatalStopWait() { finishProgress(); }

bool ConsoleServices::askPassword(char* password, const char* fileName) {
    if (rememberedPassword[0] != 0) {
        std::memcpy(password, rememberedPassword, sizeof rememberedPassword);
        return true;
    }
    password[0] = 0;
    if (interactive) {
        finishProgress();
        printText(stderr, "Enter password for %s: ", fileName);
        std::fflush(stderr);
        char line[512];
        if (readConsoleLine(line, sizeof line, true) && line[0] != 0) {
            size_t length = strnlen(line, sizeof rememberedPassword - 1);
            std::memcpy(rememberedPassword, line, length);
            rememberedPassword[length] = 0;
            std::memset(line, 0, sizeof line);
            std::memcpy(password, rememberedPassword, sizeof rememberedPassword);
            return true;
        }
    }
    runState().cancelState = 1;
    return false;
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

char ConsoleServices::askOverwrite(char* name, uint32_t size, uint32_t dosTime) {
    char answer = 'N';
    if (overwriteAll) {
        answer = 'Y';
    } else if (skipAll || !interactive) {
        return 'N';
    } else {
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
            if (!readConsoleLine(line, sizeof line, false)) return 'N';
            switch (line[0]) {
            case 'y': answer = 'Y'; break;
            case 'A': overwriteAll = true; answer = 'Y'; break;
            case 'n': return 'N';
            case 'N': skipAll = true; return 'N';
            case 'q':
                runState().cancelState = 1;
                return 'C';
            case 'r': {
                printText(stderr, "New name: ");
                std::fflush(stderr);
                char renamed[80];  // the replace prompt's limit: 79 characters
                if (!readConsoleLine(renamed, sizeof renamed, false) || renamed[0] == 0) continue;
                std::strcpy(name, renamed);
                return 'R';
            }
            default: continue;
            }
            break;
        }
    }
    // A read-only file must be replaceable.
    clearAttributes(name, nullptr);
    return answer;
}

const char* ConsoleServices::ownText(int number, const char* catalogueText) {
    if (catalogueText != nullptr && *catalogueText != 0) return catalogueText;
    switch (number) {
    case MsgSeekError: return "Seek error in the file %s";
    case MsgServiceHeaderCorrupt: return "A service block header is corrupt";
    case MsgServiceUnknownMethod: return "Unknown method in a service block";
    case MsgServiceCrcFailed: return "CRC failed in the service block %s";
    case MsgSecurityDataMalformed: return "The security data of %s is malformed";
    case MsgSecurityNotSet: return "Cannot set the security data of %s";
    case MsgStreamNameTooLong: return "A stream name of %s is too long";
    default: return catalogueText;
    }
}

namespace {
extern "C" void onInterrupt(int) {
    runState().cancelState = 1;
    std::signal(SIGINT, onInterrupt);
}
}  // namespace

void installInterruptHandler() { std::signal(SIGINT, onInterrupt); }
