#pragma once
// Actions of the installer script that the start dialog and the driver call
// outside a script pass. Each works on the settings of the run it is given.
#include <cstddef>

struct SfxSettings;
struct ScriptContext;

// Remembers the entered destination under the current user's key when the
// script asked for it (SavePath) and a default path exists. The value's name
// goes to valueName (1024 bytes, or nullptr) when it was written.
bool saveDestination(const SfxSettings& settings, const char* destination, char* valueName = nullptr);
// Install in TempMode: creates a new UlkSFX<n> folder in the system's
// temporary folder (the first number whose create succeeds; a name that is
// taken, by a folder, file or link, is never entered), makes it the current
// directory and copies its full path into destination (1024 bytes). When the
// process is elevated only the user and the administrators may change it.
// False when no folder could be made or it is not a plain folder once entered.
bool enterTempFolder(SfxSettings& settings, char* destination, size_t capacity);
// Deletes the folder that enterTempFolder created, with its content, and
// nothing else: no folder when none was created (Cancel, a declined question
// or license, a fatal stop before Install).
void removeTempFolder(SfxSettings& settings);

// The actions of the commands, called from their script pass. Each works on
// the current directory of the process, which is the destination once
// Install was pressed, and reports nothing: failures pass silently.
struct ScriptWindow;

// Path: the default destination (Program Files relative, ".\" relative or as
// written), replaced by a remembered one, into the destination field.
void resolveDefaultPath(SfxSettings& settings, ScriptWindow* window, const char* value);
// Replaces path (1024 bytes) by the destination remembered for it, if any.
void loadSavedDestination(const SfxSettings& settings, char* path);
// TempMode: picks a free UlkSFX<n> folder in the system's temporary folder as
// the destination and asks the script's question; No ends the dialog.
void prepareTempFolder(SfxSettings& settings, ScriptWindow* window, const char* value, const char* p1,
                       const char* p2);
// Setup and Presetup: starts the program of a command line (4096 bytes,
// changed in place) with the self-extractor's command tail appended.
void runProgram(const ScriptContext& context, ScriptWindow* window, char* command, bool presetup);
// Delete: removes what the mask matches inside the destination.
void deleteMatches(const char* mask);
// Shortcut: place, target with arguments, subfolder, description, name, icon.
// The saved link's place (P, S, T or D) and its path below the special
// folder in relativeLink (1024 bytes, or nullptr); 0 when nothing was saved.
char createShortcut(const char* p1, const char* p2, const char* p3, const char* p4, const char* p5, const char* p6,
                    char* relativeLink = nullptr);
// Saves a shell link (.lnk) whose working folder is the target's folder.
bool writeShellLink(const char* target, const char* description, const char* linkFile, const char* arguments,
                    const char* iconFile);
