/*
 * Turns the --sfx option into a module path in two steps. Before parsing, withSfxValues rewrites
 * every bare --sfx as --sfx=VALUE. It takes the next argument as the value only when that argument
 * names a build or ends in .exe, and otherwise uses kDefaultSfxBuild. After parsing,
 * resolveSfxModule replaces a build's name with the first existing file among sfxModuleCandidates,
 * which start two folders above the running program; any other value is kept as a path.
 */
#include "cli/sfx_module.h"

#include "platform/fs_ops.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

bool isBuildName(const std::string& value) { return value == "win32" || value == "win64"; }

bool endsWithExe(const std::string& value) {
    if (value.size() < 4) return false;
    std::string tail = value.substr(value.size() - 4);
    // OR-ing each character with 0x20 lowercases ASCII letters and leaves '.' unchanged, so
    // "SETUP.EXE" matches as well.
    for (char& c : tail) c = static_cast<char>(c | 0x20);
    return tail == ".exe";
}

// The folder part of a path ("" when it has none); both separators count, for
// ulk.exe on Windows.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    const uint32_t attributes = getAttributes(path.c_str(), nullptr);
    return attributes != kInvalidAttributes && !isFolderAttributes(attributes);
}

}  // namespace

std::vector<std::string> withSfxValues(const std::vector<std::string>& arguments) {
    std::vector<std::string> result;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& argument = arguments[i];
        // "--" itself is copied, and every later argument passes unchanged, even one that reads
        // "--sfx".
        if (argument == "--") optionsEnded = true;
        if (optionsEnded || argument != "--sfx") {
            result.push_back(argument);
            continue;
        }
        // An argument already written as --sfx=PATH differs from "--sfx" and was copied above; a
        // trailing --sfx with nothing after it gets the default build.
        const bool valueFollows =
            i + 1 < arguments.size() && (isBuildName(arguments[i + 1]) || endsWithExe(arguments[i + 1]));
        if (valueFollows) {
            result.push_back("--sfx=" + arguments[++i]);
        } else {
            result.push_back(std::string("--sfx=") + kDefaultSfxBuild);
        }
    }
    return result;
}

std::vector<std::string> sfxModuleCandidates(const std::string& programPath, const std::string& build) {
    // For "/opt/ulk/bin/ulk" and win32 the prefix is "/opt/ulk", giving
    // "/opt/ulk/share/zorvex-sfx/ulksfx-win32.exe" first and then "/opt/ulk/win32/ulksfx.exe".
    const std::string prefix = folderOf(folderOf(programPath));
    return {prefix + "/share/zorvex-sfx/ulksfx-" + build + ".exe", prefix + "/" + build + "/ulksfx.exe"};
}

std::string runningProgramPath() {
    char path[4096];
    return programPath(path, sizeof path) ? std::string(path) : std::string();
}

bool resolveSfxModule(std::string& module, const std::string& programPath) {
    // A value that is not a build name is returned as given, without checking that a file exists
    // there.
    if (!isBuildName(module)) return true;
    if (programPath.empty()) {
        printText(stderr, "ulk: cannot tell where ulk is, so the %s module is not found: give --sfx PATH\n",
                  module.c_str());
        return false;
    }
    const std::vector<std::string> candidates = sfxModuleCandidates(programPath, module);
    for (const std::string& candidate : candidates) {
        if (isFile(candidate)) {
            module = candidate;
            return true;
        }
    }
    printText(stderr, "ulk: no %s module: looked for %s and %s (install ulk, build it with make %s, or give --sfx PATH)\n",
              module.c_str(), candidates[0].c_str(), candidates[1].c_str(), module.c_str());
    return false;
}
