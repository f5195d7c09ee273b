// Setup and Presetup: a program started from a script command line with the
// self-extractor's own command tail appended. The system gets the program
// and its parameters separately; nothing is handed to a command interpreter.
//
// The program always reaches the system as a full path. A bare name handed
// to the shell would be searched for in the installer's own folder first
// (usually Downloads), where anyone can leave a program of that name, so the
// name is looked up here: in the destination (the current directory), then in
// the system folder, never anywhere else. It starts with the destination as
// its working folder.
#include <cstring>

#include "platform/charset.h"
#include "platform/fs_ops.h"
#include "platform/installer_services.h"
#include "platform/paths.h"
#include "script/installer_actions.h"
#include "script/script.h"
#include "script/script_line.h"
#include "script/sfx_settings.h"

namespace {

constexpr unsigned kInputIdleMs = 2000;
constexpr unsigned kWaitStepMs = 100;

// The tail with a blank before it unless it starts with one. False when the
// whole command would not fit: a cut command could pass other arguments.
bool appendCommandTail(char* command, const char* tail) {
    if (tail[0] == 0) return true;
    const size_t length = std::strlen(command);
    const size_t blank = tail[0] == ' ' ? 0 : 1;
    if (length + blank + std::strlen(tail) >= kScriptLineCapacity) return false;
    if (blank != 0) command[length] = ' ';
    std::strcpy(command + length + blank, tail);
    return true;
}

// Splits the command in place: returns the program name and sets *parameters
// (nullptr when none). A quoted name runs to its closing quote, an unquoted
// one to the first blank.
char* splitCommand(char* command, char** parameters) {
    char* name = command[0] == '"' ? command + 1 : command;
    *parameters = nullptr;
    for (char* p = command; *p != 0; p++) {
        if (*p == '"') {
            char* closing = std::strchr(p + 1, '"');
            if (closing == nullptr) break;
            *closing = ' ';
            p = closing;
        }
        if (*p == ' ') {
            *p = 0;
            *parameters = p + 1;
            break;
        }
    }
    return name;
}

// The extensions the system tries, in its order, for a program named without one.
constexpr const char* kProgramExtensions[] = {".com", ".exe", ".bat", ".cmd", ".vbs", ".vbe",
                                              ".js",  ".jse", ".wsf", ".wsh", ".msc"};
constexpr size_t kLongestExtension = 4;
constexpr size_t kPathCapacity = 1024;

// A URL ("https://...") names no file: the shell opens it without a search.
bool isUrl(const char* name) {
    size_t length = 0;
    while ((name[length] >= 'a' && name[length] <= 'z') || (name[length] >= 'A' && name[length] <= 'Z')) length++;
    return length >= 2 && std::strncmp(name + length, "://", 3) == 0;
}

// The full path base as written, then with each program extension, when it
// names something there; a folder only when allowed (the shell opens one).
bool existingVariant(const char* base, bool folderAllowed, char* output) {
    const size_t length = std::strlen(base);
    if (length + kLongestExtension >= kPathCapacity) return false;
    std::strcpy(output, base);
    const uint32_t attributes = getAttributes(output, nullptr);
    if (attributes != kInvalidAttributes && (folderAllowed || !isFolderAttributes(attributes))) return true;
    for (const char* extension : kProgramExtensions) {
        std::strcpy(output + length, extension);
        const uint32_t found = getAttributes(output, nullptr);
        if (found != kInvalidAttributes && !isFolderAttributes(found)) return true;
    }
    return false;
}

// Resolves the program name into program (kPathCapacity bytes). True when it
// names something that exists (or a URL); otherwise program holds the name's
// full path in the destination, which the system can report as missing.
// False with an empty program when the name is too long for a path.
bool findProgram(const char* name, char* program) {
    program[0] = 0;
    if (std::strlen(name) + kLongestExtension >= kPathCapacity) return false;
    if (isUrl(name)) {
        std::strcpy(program, name);
        return true;
    }
    char inDestination[kPathCapacity];
    makeFullPath(name, inDestination);
    if (existingVariant(inDestination, true, program)) return true;
    // Only a bare name is looked for in the system folder; a name with a
    // folder in it means that folder.
    bool bare = !hasDriveLetter(name);
    for (const char* p = name; *p != 0; p++) bare = bare && !isSeparator(*p);
    char system[kPathCapacity];
    if (bare && systemFolder(system, sizeof system)) {
        const size_t length = std::strlen(system);
        if (length > 0 && !isSeparator(system[length - 1]) && length + 1 < sizeof system) {
            system[length] = kNativeSeparator;
            system[length + 1] = 0;
        }
        if (std::strlen(system) + std::strlen(name) < sizeof system) {
            std::strcat(system, name);
            if (existingVariant(system, false, program)) return true;
        }
    }
    std::strcpy(program, inDestination);
    return false;
}

void waitForProgram(ScriptWindow* window, StartedProgram& started) {
    const bool hidden = window != nullptr && window->hide();
    waitForInputIdle(started, kInputIdleMs);
    while (!waitForExit(started, kWaitStepMs)) dropPendingMessage();
    if (hidden) window->show();
}

}  // namespace

void runProgram(const ScriptContext& context, ScriptWindow* window, char* command, bool presetup) {
    const SfxSettings& settings = context.settings;
    if (!appendCommandTail(command, context.module.commandTail)) return;
    char* parameters = nullptr;
    char* name = splitCommand(command, &parameters);
    if (parameters != nullptr && parameters[0] == 0) parameters = nullptr;
    const char* verb = hasExtension(name, "inf") ? "Install" : nullptr;

    char program[kPathCapacity];
    const bool found = findProgram(name, program);
    if (program[0] == 0) return;
    // Presetup runs only a program that is there; Setup lets the system say
    // what is missing.
    if (presetup && !found) return;

    char folder[kPathCapacity];
    const char* workingFolder = currentDirectory(folder, sizeof folder) ? folder : nullptr;
    StartedProgram started;
    if (!startProgram(verb, program, parameters, workingFolder, true, started)) {
        // Once more so that the system itself tells the user what failed.
        if (!startProgram(verb, program, parameters, workingFolder, false, started)) return;
    }
    if (settings.tempMode || presetup) waitForProgram(window, started);
    closeProgram(started);
    if (hasExtension(program, "exe")) return;
    pauseMilliseconds(presetup ? 200 : settings.tempMode ? 7000 : 1000);
}
