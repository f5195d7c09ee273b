#pragma once
// The uninstall mode of the module: the record beside the uninstaller is
// read and checked whole before anything goes, then exactly what it lists is
// removed (files, shortcuts, folders once empty, the remembered path, the
// entry), then the record and the uninstaller. A file the user added stays,
// and so does its folder. Lines and prompts go through the user services.
#include "driver/uninstall_record.h"

// What the removal asks of the user.
struct UninstallPrompts {
    virtual ~UninstallPrompts() = default;
    // A file in use: true to try again.
    virtual bool askRetry(const char* text) = 0;
};

// Reads a record file (at most kMaxRecordSize bytes) without a word; the
// problem says why it was refused (line 0: it cannot be read).
bool readRecordFile(const char* name, UninstallRecord& record, RecordProblem& problem);

// Reads the record beside the uninstaller (its full path, narrow). On a
// missing, damaged or foreign record an error line says why, the exit code is
// raised (6 missing, 3 damaged or foreign) and the result is false: nothing
// is removed.
bool loadUninstallRecord(const char* uninstallerPath, UninstallRecord& record);

// How a removal went.
struct RemovalResult {
    int removed = 0;    // files and shortcuts removed
    int scheduled = 0;  // files left for the next restart (exit code 1)
    int failed = 0;     // files neither removed nor scheduled (exit code 5)
    int refused = 0;    // items with a link in their path, left alone (exit code 1)
    bool uninstallerGone = false;  // removed, or left to its copy
};

// Removes what the record lists. A file in use is offered for retry unless
// silent, then scheduled for removal at restart. When something could be
// neither removed nor scheduled the record, the entry and the uninstaller
// stay, so that the uninstall can run again.
RemovalResult removeInstalled(const UninstallRecord& record, const char* uninstallerPath, bool silent,
                              UninstallPrompts& prompts);

// The copy that removes an uninstaller which could not delete its own file:
// waits (a bounded time) until the file can go, then removes its folder when
// empty, and leaves its own copy to the next restart.
void removeLeftUninstaller(const char* uninstallerPath, const char* ownPath);
