#pragma once
// What the POSIX installer services were asked to do, for the unit tests of
// the installer actions. The registry is a map; started programs, waits,
// pauses, restart deletions, change notifications, shell links and folders
// created for the administrators only are recorded. Temporary folder, current
// directory, folder creation, tree deletion and moves act on the real file
// system.
#include <map>
#include <string>
#include <vector>

#include "platform/installer_services.h"

struct RecordedProgram {
    std::string verb;  // "" for the default verb
    std::string program;
    std::string parameters;
    bool hasParameters = false;
    bool quiet = false;
    bool started = false;  // what startProgram answered
    std::string workingFolder;  // "" for the current directory
};

// A saved shell link; "<none>" stands for an absent optional field.
struct RecordedLink {
    std::string target, description, linkFile, arguments, iconFile, workingFolder;
};

struct InstallerRecord {
    // Settings (tests set them).
    std::string programFilesFolder = "C:\\Program Files";  // "" reads as missing
    std::string tempFolder;                              // "" reads as missing
    std::string systemFolder;                            // "" reads as missing
    std::map<std::string, std::string> shellFolders;     // "P", "S", "T", "D" -> path; absent: missing
    int startFailures = 0;                               // so many startProgram calls fail first
    int waitSteps = 0;                                   // waitForExit times out so often before ending
    bool elevated = false;                               // what processIsElevated answers
    std::string today = "20261214";                      // what localDateText answers

    // Records.
    std::map<std::string, std::string> remembered;  // value name -> data
    std::vector<RecordedProgram> programs;
    std::vector<std::string> events;  // "idle 2000", "wait", "drop", "close", "pause 200"
    std::vector<std::string> restartDeletions;
    std::vector<std::string> notifiedFolders;
    std::vector<RecordedLink> links;
    std::vector<std::string> restrictedFolders;  // created for the administrators only
    // Uninstall entries: "HKLM\\id" or "HKCU\\id" -> value name -> data (numbers in decimal).
    std::map<std::string, std::map<std::string, std::string>> uninstallEntries;
    std::vector<std::string> startedCopies;  // "program arguments" of startCopyOfProgram
};

InstallerRecord& installerRecord();
// Back to the defaults above, everything recorded forgotten.
void resetInstallerRecord();
