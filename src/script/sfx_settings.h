#pragma once
// Settings of one self-extractor run: filled from the command line and from
// the installer script in the archive comment. The run owns them.
#include <cstddef>

#include "script/app_identity.h"

// The silent mode's values with a meaning of their own; 3 to 9 start the
// extraction by themselves with the dialog shown, as 2 does.
enum SilentMode : int { SilentInteractive = 0, SilentHidden = 1, SilentLocked = 2 };

struct SfxSettings {
    int silentMode = SilentInteractive;  // a SilentMode, or 3..9
    bool silentSwitch = false;          // the silent switch was on the command line
    bool tempMode = false;              // extraction into a temporary folder
    bool tempQuestionDeclined = false;  // the TempMode question was answered No
    bool savePath = false;              // remember the destination in the registry
    bool overwriteAll = false;          // replace existing files without asking
    bool skipAll = false;               // keep existing files without asking
    char* htmlText = nullptr;           // descriptive text (owned, std::malloc), handed to the start dialog
    char* licenseText = nullptr;        // license text (owned, std::malloc), handed to the license dialog
    char* licenseCaption = nullptr;     // its caption (owned, std::malloc); nullptr keeps the dialog's own
    char defaultPath[1024] = {};        // destination computed by Path, before a remembered one
    char createdTempFolder[1024] = {};  // the TempMode folder this run created (full path), "" when none
    AppIdentity app;                    // AppId and its companions; no id: no record, no entry
};

// What the driver knows about this process: its own file (which carries the
// archive), the command-line tail handed to Setup programs, and the script.
struct ModuleState {
    char modulePath[1024] = {};     // ANSI, for display; "?" where the code page has no character
    wchar_t modulePathW[1024] = {};  // the exact path, for opening the file; empty when unavailable
    char commandTail[1024] = {};
    char destinationSwitch[1024] = {};  // /D=, "" when not given; wins over the script
    char logFile[1024] = {};            // /LOG=, "" when not given
    bool uninstallSwitch = false;       // /UNINSTALL: the module removes an installed application
    char cleanupPath[1024] = {};        // /CLEANUP=: the uninstaller this copy removes
    char* scriptText = nullptr;  // NUL-terminated copy of the archive comment (std::free)
    size_t scriptLength = 0;
};
