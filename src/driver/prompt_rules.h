#pragma once
// What the prompts decide, apart from their windows: the password that is
// asked once per run, the replace decision with its "all" answers and the
// rename loop, and the filter list of the volume browser.
#include <cstddef>
#include <cstdint>

#include "core/user_services.h"

constexpr size_t kPasswordSize = 128;
// RENAMEDLG hands over at most 79 characters and the terminator.
constexpr int kRenameTransfer = 80;

// The password remembered for the rest of a run, held by whoever owns the
// run (the installer's run, the console).
struct RememberedPassword {
    char text[kPasswordSize] = {};
    // Overwrites it with zeros in a way the compiler must keep.
    void wipe();
};

// Asks for a password: writes at most kPasswordSize - 1 characters into
// entered and returns true on OK; false on Cancel or when it cannot ask.
using PasswordAsker = bool (*)(char* entered, const char* fileName, void* context);
// The contract of askPassword over an asker: the user is asked only while no
// non-empty password is remembered; a refusal empties the output and
// requests the stop of the run.
bool providePassword(RememberedPassword& remembered, char* out, const char* fileName, PasswordAsker ask,
                     void* context);

// The answers of the replace prompt. The values are the results the replace
// dialog ends with; NotShown stands for a prompt that could not be shown.
enum class ReplaceAnswer { NotShown = 0, Yes = 1, No = 2, YesToAll = 3, Rename = 4, Cancel = 5, NoToAll = 6 };
// The replace dialog's result as an answer: -1 (no dialog) and any value its
// buttons do not end it with are NotShown.
ReplaceAnswer replaceAnswer(intptr_t dialogResult);

// The replace prompt and its rename prompt, as the decision needs them.
struct ReplacePrompts {
    virtual ~ReplacePrompts() = default;
    virtual ReplaceAnswer askReplace(const char* name, uint32_t size, uint32_t dosTime) = 0;
    // True when a new name is in the buffer (1024 bytes).
    virtual bool askRename(char* name) = 0;
    // Clears the attributes of the existing file before it is replaced.
    virtual void clearAttributes(const char* name) = 0;
};

// The flags remembered by the "all" answers (the script may preset them).
struct ReplaceMemory {
    bool& overwriteAll;
    bool& skipAll;
};

// Rename leaves the new name in the buffer, Cancel requests the stop of the
// run; NotShown when the prompt could not be shown.
ReplaceDecision decideReplace(ReplacePrompts& prompts, ReplaceMemory memory, char* name, uint32_t size, uint32_t dosTime);

// The open-file dialog's filter list: the default pattern as its own entry
// when there is one, then every file; NUL-separated, double-NUL terminated.
// Returns the bytes used, terminators included (0 when it does not fit).
size_t buildFileFilter(char* out, size_t size, const char* pattern, const char* allFilesText);
