// The installer services on POSIX: a recording stand-in for the system's
// registry, shell and process services, so that the installer actions run in
// unit tests. Files and folders are real; nothing is ever started.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/installer_record.h"

namespace {

// Deeper trees are left alone rather than walked on an ever deeper stack.
constexpr int kMaxTreeDepth = 256;

bool copyOut(const std::string& text, char* output, size_t capacity) {
    // An empty text fails, and so does text that leaves no room for the terminator: 5 characters
    // need capacity 6.
    if (text.empty() || text.size() >= capacity) return false;
    std::memcpy(output, text.c_str(), text.size() + 1);
    return true;
}

std::string optional(const char* text) { return text != nullptr ? text : "<none>"; }

}  // namespace

InstallerRecord& installerRecord() {
    // A function-local static, made on first use and shared by every service in this file.
    static InstallerRecord record;
    return record;
}

// Assigns a freshly built record, so the settings return to their defaults and every list is
// cleared.
void resetInstallerRecord() { installerRecord() = InstallerRecord(); }

bool readProgramFilesFolder(char* output, size_t capacity) {
    return copyOut(installerRecord().programFilesFolder, output, capacity);
}

bool readRememberedValue(const char* name, char* output, size_t capacity) {
    auto& values = installerRecord().remembered;
    auto found = values.find(name);
    // Unlike copyOut, this returns an empty stored value successfully.
    if (found == values.end() || found->second.size() >= capacity) return false;
    std::memcpy(output, found->second.c_str(), found->second.size() + 1);
    return true;
}

bool writeRememberedValue(const char* name, const char* data) {
    // An existing value of the same name is overwritten.
    installerRecord().remembered[name] = data;
    return true;
}

bool deleteRememberedValue(const char* name) { return installerRecord().remembered.erase(name) != 0; }

namespace {
std::string entryKey(bool machine, const char* id) { return std::string(machine ? "HKLM\\" : "HKCU\\") + id; }
}  // namespace

bool writeUninstallEntry(bool machine, const char* id, const EntryValue* values, size_t count) {
    auto& entry = installerRecord().uninstallEntries[entryKey(machine, id)];
    for (size_t i = 0; i < count; i++)
        entry[values[i].name] = values[i].text != nullptr ? values[i].text : std::to_string(values[i].number);
    return true;
}

bool readUninstallEntry(bool machine, const char* id, const char* name, char* output, size_t capacity) {
    const auto& entries = installerRecord().uninstallEntries;
    const auto entry = entries.find(entryKey(machine, id));
    if (entry == entries.end()) return false;
    const auto value = entry->second.find(name);
    return value != entry->second.end() && copyOut(value->second, output, capacity);
}

bool deleteUninstallEntry(bool machine, const char* id) {
    return installerRecord().uninstallEntries.erase(entryKey(machine, id)) != 0;
}

// The output must hold 9 bytes. A longer today value is cut to 8 characters.
void localDateText(char* output) { std::snprintf(output, 9, "%s", installerRecord().today.c_str()); }

bool startCopyOfProgram(const char* program, const char* arguments) {
    installerRecord().startedCopies.push_back(std::string(program) + " " + arguments);
    return true;
}

bool systemTempFolder(char* output, size_t capacity) {
    std::string folder = installerRecord().tempFolder;
    // A trailing '/' is added, so "/tmp" is answered as "/tmp/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return copyOut(folder, output, capacity);
}

FreshFolder createFreshFolder(const char* path, bool administratorsOnly) {
    // Restricted folders are made with mode 0700 (further limited by the umask) and recorded. An
    // existing name is answered as NameTaken.
    if (mkdir(path, administratorsOnly ? 0700 : 0777) == 0) {
        if (administratorsOnly) installerRecord().restrictedFolders.push_back(path);
        return FreshFolder::Created;
    }
    return errno == EEXIST ? FreshFolder::NameTaken : FreshFolder::Failed;
}

bool processIsElevated() { return installerRecord().elevated; }

bool currentDirectory(char* output, size_t capacity) { return getcwd(output, capacity) != nullptr; }

bool changeDirectory(const char* path) { return chdir(path) == 0; }

namespace {

// The tree below path (a buffer the walk extends and restores); lstat never
// follows a link, so a link is unlinked as a link and never opened.
bool removeTreeAt(std::string& path, int depth) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    // Anything that is not a folder, links included, is unlinked directly.
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    if (depth > kMaxTreeDepth) return false;
    // A folder without the owner's write bit gets rwx for the owner, so that its entries can be
    // removed.
    if ((st.st_mode & S_IWUSR) == 0) chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    bool removed = true;
    if (DIR* folder = opendir(path.c_str())) {
        const size_t length = path.size();
        while (const dirent* entry = readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            // The path is extended for the child and cut back to its old length afterwards, so one
            // string serves the whole walk.
            path.append("/").append(entry->d_name);
            removed &= removeTreeAt(path, depth + 1);
            path.resize(length);
        }
        closedir(folder);
    }
    // rmdir is tried even after a child failed; the result is true only if every removal
    // succeeded.
    return rmdir(path.c_str()) == 0 && removed;
}

}  // namespace

bool deleteTree(const char* path) {
    std::string walked = path;
    return removeTreeAt(walked, 0);
}

bool moveFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool deleteAtRestart(const char* path) {
    installerRecord().restartDeletions.push_back(path);
    return true;
}

bool systemFolder(char* output, size_t capacity) {
    const std::string& folder = installerRecord().systemFolder;
    return !folder.empty() && copyOut(folder, output, capacity);
}

bool startProgram(const char* verb, const char* program, const char* parameters, const char* workingFolder,
                  bool quiet, StartedProgram& started) {
    InstallerRecord& record = installerRecord();
    // While startFailures is positive, each call fails and counts it down by one. Failed calls are
    // recorded as well, with started set to false.
    const bool ok = record.startFailures == 0;
    if (!ok) record.startFailures--;
    record.programs.push_back({verb != nullptr ? verb : "", program, parameters != nullptr ? parameters : "",
                               parameters != nullptr, quiet, ok, workingFolder != nullptr ? workingFolder : ""});
    // The record's address serves only as a non-null process marker, which closeProgram checks.
    started.process = ok ? &record : nullptr;
    return ok;
}

void waitForInputIdle(StartedProgram&, unsigned timeoutMs) {
    installerRecord().events.push_back("idle " + std::to_string(timeoutMs));
}

bool waitForExit(StartedProgram&, unsigned stepMs) {
    InstallerRecord& record = installerRecord();
    record.events.push_back("wait " + std::to_string(stepMs));
    // waitForExit answers false waitSteps times, then true, and each wait is recorded.
    if (record.waitSteps == 0) return true;
    record.waitSteps--;
    return false;
}

void dropPendingMessage() { installerRecord().events.push_back("drop"); }

void closeProgram(StartedProgram& started) {
    // "close" is recorded only for a program that was started.
    if (started.process != nullptr) installerRecord().events.push_back("close");
    started.process = nullptr;
}

void pauseMilliseconds(unsigned milliseconds) {
    installerRecord().events.push_back("pause " + std::to_string(milliseconds));
}

bool shellFolderPath(ShellFolder folder, char* output, size_t capacity) {
    static const char* const keys[] = {"P", "S", "T", "D"};
    auto& folders = installerRecord().shellFolders;
    // The ShellFolder value indexes keys, so the enumerators must follow the order P, S, T, D.
    auto found = folders.find(keys[folder]);
    return found != folders.end() && copyOut(found->second, output, capacity);
}

void notifyFolderChanged(const char* folder) { installerRecord().notifiedFolders.push_back(folder); }

bool saveShellLink(const ShellLinkFields& link) {
    installerRecord().links.push_back({link.target, optional(link.description), link.linkFile,
                                       optional(link.arguments), optional(link.iconFile),
                                       optional(link.workingFolder)});
    // A file stands for the link, so that its removal can be seen.
    if (FILE* file = std::fopen(link.linkFile, "wb")) std::fclose(file);
    return true;
}
