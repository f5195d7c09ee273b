#include "driver/prompt_rules.h"

#include <cstring>

#include "core/run_state.h"

namespace {
char remembered[kPasswordSize];

void wipe(char* buffer, size_t size) {
    volatile char* bytes = buffer;
    for (size_t i = 0; i < size; i++) bytes[i] = 0;
}
}  // namespace

char* storedPassword() { return remembered; }

void wipeStoredPassword() { wipe(remembered, sizeof remembered); }

bool providePassword(char* out, const char* fileName, PasswordAsker ask, void* context) {
    if (remembered[0] == 0) {
        char entered[kPasswordSize] = {};
        bool confirmed = ask(entered, fileName, context);
        entered[kPasswordSize - 1] = 0;
        if (!confirmed) {
            wipe(entered, sizeof entered);
            out[0] = 0;
            runState().cancelState = 1;
            return false;
        }
        std::memcpy(remembered, entered, sizeof remembered);
        wipe(entered, sizeof entered);
    }
    std::memcpy(out, remembered, kPasswordSize);
    return out[0] != 0;
}

char decideReplace(ReplacePrompts& prompts, ReplaceMemory memory, char* name, uint32_t size, uint32_t dosTime) {
    for (;;) {
        int decision;
        if (memory.overwriteAll)
            decision = 1;
        else if (memory.skipAll)
            decision = 2;
        else
            decision = prompts.askReplace(name, size, dosTime);
        switch (decision) {
        case 3:
            memory.overwriteAll = true;
            [[fallthrough]];
        case 1:
            prompts.clearAttributes(name);
            return 'Y';
        case 6:
            memory.skipAll = true;
            [[fallthrough]];
        case 2:
            return 'N';
        case 4:
            if (prompts.askRename(name)) return 'R';
            break;  // a cancelled rename asks the replace question again
        case 5:
            runState().cancelState = 1;
            return 'C';
        default:
            return 0;
        }
    }
}

size_t buildFileFilter(char* out, size_t size, const char* pattern, const char* allFilesText) {
    const char* parts[5] = {};
    int count = 0;
    if (pattern != nullptr && *pattern != 0) {
        parts[count++] = pattern;
        parts[count++] = pattern;
    }
    parts[count++] = allFilesText;
    parts[count++] = "*";
    size_t used = 0;
    for (int i = 0; i < count; i++) {
        size_t length = std::strlen(parts[i]) + 1;
        if (used + length + 1 > size) return 0;
        std::memcpy(out + used, parts[i], length);
        used += length;
    }
    out[used++] = 0;
    return used;
}
