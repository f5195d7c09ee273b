#pragma once
// What the prompts decide, apart from their windows: the password that is
// asked once per run, the replace decision with its "all" answers and the
// rename loop, and the filter list of the volume browser.
#include <cstddef>
#include <cstdint>

constexpr size_t kPasswordSize = 128;
// RENAMEDLG hands over at most 79 characters and the terminator.
constexpr int kRenameTransfer = 80;

// The password remembered for the rest of the run (kPasswordSize bytes).
char* storedPassword();
// Overwrites it with zeros in a way the compiler must keep.
void wipeStoredPassword();

// Asks for a password: writes at most kPasswordSize - 1 characters into
// entered and returns true on OK; false on Cancel or when it cannot ask.
using PasswordAsker = bool (*)(char* entered, const char* fileName, void* context);
// The contract of askPassword over an asker: the user is asked only while no
// non-empty password is remembered; a refusal empties the output and
// requests the stop of the run.
bool providePassword(char* out, const char* fileName, PasswordAsker ask, void* context);

// The replace prompt and its rename prompt, as the decision needs them.
struct ReplacePrompts {
    virtual ~ReplacePrompts() = default;
    // 1 Yes, 2 No, 3 Yes to all, 4 Rename, 5 Cancel, 6 No to all; any other
    // value when the prompt could not be shown.
    virtual int askReplace(const char* name, uint32_t size, uint32_t dosTime) = 0;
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

// 'Y', 'N', 'R' (new name in the buffer) or 'C' (stop requested); 0 when the
// prompt could not be shown.
char decideReplace(ReplacePrompts& prompts, ReplaceMemory memory, char* name, uint32_t size, uint32_t dosTime);

// The open-file dialog's filter list: the default pattern as its own entry
// when there is one, then every file; NUL-separated, double-NUL terminated.
// Returns the bytes used, terminators included (0 when it does not fit).
size_t buildFileFilter(char* out, size_t size, const char* pattern, const char* allFilesText);
