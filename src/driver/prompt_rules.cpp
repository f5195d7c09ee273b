/*
 * Implements the prompt decisions that need no window. A password is asked at most once and kept
 * in the caller's RememberedPassword. The replace decision honours and sets the "all" flags by
 * reference, and asks again when a rename is cancelled. The double-NUL filter list is built here
 * too. A refusal in the password or replace prompt sets the shared run state's cancel to
 * Requested.
 */
#include "driver/prompt_rules.h"

#include <cstring>

#include "core/run_state.h"
#include "crypt/secure_wipe.h"

void RememberedPassword::wipe() { secureWipe(text, sizeof text); }

bool providePassword(RememberedPassword& remembered, char* out, const char* fileName, PasswordAsker ask,
                     void* context) {
    if (remembered.text[0] == 0) {
        char entered[kPasswordSize] = {};
        bool confirmed = ask(entered, fileName, context);
        // This forces a terminator even when the asker filled all 128 bytes.
        entered[kPasswordSize - 1] = 0;
        if (!confirmed) {
            secureWipe(entered, sizeof entered);
            out[0] = 0;
            runState().cancel = CancelState::Requested;
            return false;
        }
        // Only a confirmed entry is remembered. An empty confirmed entry is stored as well, so the
        // next call asks again and this call returns false.
        std::memcpy(remembered.text, entered, sizeof remembered.text);
        secureWipe(entered, sizeof entered);
    }
    std::memcpy(out, remembered.text, kPasswordSize);
    return out[0] != 0;
}

ReplaceAnswer replaceAnswer(intptr_t dialogResult) {
    // Only 1 to 6 map to answers; -1 and every other value become NotShown.
    const bool known = dialogResult >= intptr_t(ReplaceAnswer::Yes) && dialogResult <= intptr_t(ReplaceAnswer::NoToAll);
    return known ? ReplaceAnswer(dialogResult) : ReplaceAnswer::NotShown;
}

ReplaceDecision decideReplace(ReplacePrompts& prompts, ReplaceMemory memory, char* name, uint32_t size,
                              uint32_t dosTime) {
    for (;;) {
        ReplaceAnswer answer;
        // The flags are references, so a YesToAll or NoToAll set below holds for the later files
        // of the run.
        if (memory.overwriteAll)
            answer = ReplaceAnswer::Yes;
        else if (memory.skipAll)
            answer = ReplaceAnswer::No;
        else
            answer = prompts.askReplace(name, size, dosTime);
        switch (answer) {
        case ReplaceAnswer::YesToAll:
            memory.overwriteAll = true;
            [[fallthrough]];
        case ReplaceAnswer::Yes:
            prompts.clearAttributes(name);
            return ReplaceDecision::Replace;
        case ReplaceAnswer::NoToAll:
            memory.skipAll = true;
            [[fallthrough]];
        case ReplaceAnswer::No:
            return ReplaceDecision::Skip;
        case ReplaceAnswer::Rename:
            if (prompts.askRename(name)) return ReplaceDecision::Rename;
            break;  // a cancelled rename asks the replace question again
        case ReplaceAnswer::Cancel:
            runState().cancel = CancelState::Requested;
            return ReplaceDecision::Cancel;
        default:
            return ReplaceDecision::NotShown;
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
        // Each part with its NUL, plus room for the final NUL, must fit. For example, "*.rar" and
        // "All files" need 6 + 6 + 10 + 2 + 1 = 25 bytes.
        if (used + length + 1 > size) return 0;
        std::memcpy(out + used, parts[i], length);
        used += length;
    }
    out[used++] = 0;
    return used;
}
