#pragma once
// The system services behind the installer actions: the remembered
// destinations in the registry, the temporary folder and the current
// directory, starting programs and waiting for them, whole-tree deletion,
// moves and restart deletion, special folders and shell links. The win32
// backend calls the system; the POSIX backend records what was asked (see
// posix/installer_record.h) so that the script executor runs in unit tests.
#include <cstddef>

// The Program Files folder of the machine ("ProgramFilesDir").
bool readProgramFilesFolder(char* output, size_t capacity);

// One REG_SZ value under the current user's key "Software\Zorvex SFX"; no
// other key is reachable through these two. The read result is always
// terminated; a value of another type counts as absent.
bool readRememberedValue(const char* name, char* output, size_t capacity);
bool writeRememberedValue(const char* name, const char* data);

// Forgets one remembered value (an uninstall); false when it stays.
bool deleteRememberedValue(const char* name);

// The uninstall entry of an application, the key
// Software\Microsoft\Windows\CurrentVersion\Uninstall\<id> under the
// machine's (HKLM) or the user's (HKCU) registry, always in the 64-bit view
// where the system has one, so that the 32-bit module lands where the
// system's list of programs looks. Texts are REG_SZ, numbers REG_DWORD.
struct EntryValue {
    const char* name;
    const char* text;  // nullptr: the number
    unsigned number;
};
bool writeUninstallEntry(bool machine, const char* id, const EntryValue* values, size_t count);
// One REG_SZ value of an existing entry, always terminated.
bool readUninstallEntry(bool machine, const char* id, const char* name, char* output, size_t capacity);
bool deleteUninstallEntry(bool machine, const char* id);

// Today's local date as YYYYMMDD (9 bytes with the terminator).
void localDateText(char* output);

// A running program cannot delete its own file everywhere: this copies the
// program into a fresh folder of the system's temporary folder and starts
// the copy with arguments (which tell it to remove the original once it has
// ended). False when the copy could not be made or started.
bool startCopyOfProgram(const char* program, const char* arguments);

// The system's temporary folder, ending in a separator.
bool systemTempFolder(char* output, size_t capacity);
// Creates a folder under a name nothing has yet: NameTaken when any entry
// (folder, file or link) already has it, so that a folder planted in advance
// is never entered. With administratorsOnly only the administrators and the
// system may open or change the folder and what will be put in it (not the
// user's own processes that run without administrator rights).
enum class FreshFolder { Created, NameTaken, Failed };
FreshFolder createFreshFolder(const char* path, bool administratorsOnly);
// Whether the process holds administrator rights (elevated, where the system
// separates the two).
bool processIsElevated();
bool currentDirectory(char* output, size_t capacity);
bool changeDirectory(const char* path);

// Deletes a file or folder with everything in it: no confirmation, no
// progress window, no recycle bin. A link (symbolic link, junction or other
// reparse point) is removed as a link wherever it is met, the path itself
// included: the walk never enters one, so nothing outside the tree goes, and
// a link's target keeps its content and attributes. Read-only files and
// folders of the tree are made writable first. False when anything stayed.
bool deleteTree(const char* path);
bool moveFile(const char* from, const char* to);
// Schedules a file for deletion at the next system restart.
bool deleteAtRestart(const char* path);

// A started program; process is empty when the system gave no handle.
struct StartedProgram {
    void* process = nullptr;
};
// The system folder (where the system's own programs are), without a
// trailing separator.
bool systemFolder(char* output, size_t capacity);
// Starts a program or document with a verb (nullptr: the file type's
// default) and separate parameters (nullptr: none) in workingFolder (nullptr:
// the current directory), shown normally. No shell command line is built:
// file and parameters reach the system as given. With quiet the system shows
// no failure message.
bool startProgram(const char* verb, const char* program, const char* parameters, const char* workingFolder,
                  bool quiet, StartedProgram& started);
// Waits until the program is ready for input, at most timeoutMs.
void waitForInputIdle(StartedProgram& started, unsigned timeoutMs);
// True when the program has ended, waiting at most stepMs.
bool waitForExit(StartedProgram& started, unsigned stepMs);
// Takes one pending window message of the thread off its queue unhandled.
void dropPendingMessage();
void closeProgram(StartedProgram& started);
void pauseMilliseconds(unsigned milliseconds);

// Folders for shortcuts.
enum ShellFolder : int { FolderPrograms, FolderStartMenu, FolderStartup, FolderDesktop };
bool shellFolderPath(ShellFolder folder, char* output, size_t capacity);
// Tells the shell that the content of a folder changed.
void notifyFolderChanged(const char* folder);

// A shell link file; optional fields are nullptr when absent.
struct ShellLinkFields {
    const char* target;
    const char* description;
    const char* linkFile;
    const char* arguments;
    const char* iconFile;
    const char* workingFolder;
};
bool saveShellLink(const ShellLinkFields& link);
