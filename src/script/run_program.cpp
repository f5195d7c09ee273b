// Setup and Presetup: a program started from a script command line with the
// self-extractor's own command tail appended. The system gets the program
// and its parameters separately; nothing is handed to a command interpreter.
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

    char program[1024];
    if (std::strlen(name) >= sizeof program) return;
    std::strcpy(program, name);
    const bool exists = pathExists(program, nullptr);
    if (exists) makeFullPath(program, program);
    if (presetup && !exists) {
        char withExe[1024 + 4];
        std::strcpy(withExe, program);
        std::strcat(withExe, ".exe");
        if (!pathExists(withExe, nullptr)) return;
    }

    StartedProgram started;
    if (!startProgram(verb, program, parameters, true, started)) {
        // Once more so that the system itself tells the user what failed.
        if (!startProgram(verb, command, parameters, false, started)) return;
    }
    if (settings.tempMode || presetup) waitForProgram(window, started);
    closeProgram(started);
    if (hasExtension(program, "exe")) return;
    pauseMilliseconds(presetup ? 200 : settings.tempMode ? 7000 : 1000);
}
